# Sourced by the scripts that test in a fresh Debian 12 root. The bare root
# made by debootstrap is kept in $FRESH_DEBIAN_CACHE (default
# /var/tmp/tellaro-debian12); every run works in a copy of it, removed on exit.

# Makes the copy and sets $run_root to it; $1 names the caller in messages.
fresh_debian_root() {
  local who="$1"
  local cache="${FRESH_DEBIAN_CACHE:-/var/tmp/tellaro-debian12}"
  local mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
  if ! command -v debootstrap >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
  fi
  # make is the one thing the README's commands assume; the set-up brings the rest.
  if [ ! -f "$cache/base/.complete" ]; then
    rm -rf "$cache/base"
    mkdir -p "$cache"
    echo "$who: debootstrap bookworm into $cache/base"
    debootstrap --variant=minbase --include=make,ca-certificates bookworm "$cache/base" "$mirror" >"$cache/debootstrap.log"
    touch "$cache/base/.complete"
  fi

  run_root="$(mktemp -d "$cache/run-XXXXXX")"
  trap 'rm -rf "$run_root"' EXIT
  cp -a "$cache/base/." "$run_root/"
  rm -f "$run_root/.complete"
  cp /etc/resolv.conf "$run_root/etc/resolv.conf"
  # Local certificate authorities (a network that re-signs TLS) are part of the
  # machine, not of what the set-up installs: the root trusts them too.
  if compgen -G "/usr/local/share/ca-certificates/*" >/dev/null; then
    cp -r /usr/local/share/ca-certificates/. "$run_root/usr/local/share/ca-certificates/"
    chroot "$run_root" update-ca-certificates >/dev/null
  fi
}
