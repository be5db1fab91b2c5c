#!/usr/bin/env bash
# Installs the package (make package) in a fresh Debian 12 root made with
# debootstrap: apt-get pulls its dependencies from the mirror, `tellaro` runs
# there without a display and serves the office, and removing the package
# leaves nothing of it under /opt or /usr. Needs root and the Debian mirror;
# `make package-test` runs it, and `make test` runs that.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

if [ "$(id -u)" -ne 0 ]; then echo "package-test: run as root" >&2; exit 2; fi
shopt -s nullglob
debs=("$ROOT"/build/tellaro_*.deb)
((${#debs[@]} == 1)) || { echo "package-test: build exactly one package first (make package)" >&2; exit 2; }
source scripts/lib/debian-root.sh
fresh_debian_root package-test
cp "${debs[0]}" "$run_root/root/"

# Runs a script as root in the copy, in mount (and with "offline", network)
# namespaces of its own, so nothing it mounts or listens on reaches this machine.
in_root() {
  local network="$1" script="$2"
  local flags=(--mount --fork)
  [ "$network" = offline ] && flags+=(--net)
  unshare "${flags[@]}" -- sh -c '
    set -e
    r="$1"; shift
    mount --make-rprivate /
    mount -t proc proc "$r/proc"
    mount --rbind /sys "$r/sys"
    mount --rbind /dev "$r/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$r/dev/shm"
    mount -t tmpfs -o mode=1777 tmpfs "$r/tmp"
    ip link set lo up 2>/dev/null || true
    exec chroot "$r" env -i HOME=/root TERM=dumb LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$1"
  ' package-test "$run_root" "$script"
}

echo "package-test: apt-get install ./$(basename "${debs[0]}")"
in_root online '
  set -e
  export DEBIAN_FRONTEND=noninteractive
  cd /root
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends ./tellaro_*.deb >/root/apt.log
  dpkg -L tellaro >/root/tellaro-files
  test -x /usr/bin/tellaro && test -x /opt/tellaro/node && test -f /usr/share/applications/tellaro.desktop
  test -f /usr/share/icons/hicolor/scalable/apps/tellaro.svg && test -f /usr/share/icons/hicolor/48x48/apps/tellaro.png
  test -f /usr/share/metainfo/com.brimwick.quorvane.metainfo.xml
  echo "package-test: installed $(dpkg-query -W -f="\${Version}" tellaro) with $(wc -l </root/apt.log) lines of apt output"
'

echo "package-test: tellaro without a display, then apt-get remove --purge"
in_root offline '
  set -e
  export HOME=/root/home XDG_RUNTIME_DIR=/root/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"
  tellaro >/root/tellaro.out 2>&1 &
  shell=$!
  for _ in $(seq 1 600); do
    grep -q "Open http://127.0.0.1:8787/?token=" /root/tellaro.out && break
    kill -0 $shell 2>/dev/null || break
    sleep 0.1
  done
  address="$(grep -o "http://127.0.0.1:8787/?token=[0-9a-f]*" /root/tellaro.out || true)"
  [ -n "$address" ] || { echo "package-test: no address printed:"; cat /root/tellaro.out; exit 1; }
  token="${address##*=}"
  /opt/tellaro/node -e "
    const [origin, token] = [\"http://127.0.0.1:8787\", process.argv[1]];
    const page = await fetch(origin + \"/\");
    const html = await page.text();
    if (page.status !== 200 || !html.includes(\"<html\")) throw new Error(\"the office page: \" + page.status);
    const health = await fetch(origin + \"/local-api/health\", { headers: { authorization: \"Bearer \" + token } });
    if (health.status !== 200) throw new Error(\"the local API: \" + health.status);
    console.log(\"package-test: the office is served at / and the local API answers\");
  " --input-type=module "$token"
  # The Codex integration names the installed programs.
  grep -q "command = '"'"'/opt/tellaro/node'"'"'" "$HOME/.codex/config.toml"
  grep -q "/opt/tellaro/companion/quorvane-mcp.mjs" "$HOME/.codex/config.toml"
  kill -TERM $shell
  wait $shell
  export DEBIAN_FRONTEND=noninteractive
  apt-get remove --purge -y -qq tellaro >/dev/null
  left=0
  while IFS= read -r path; do
    case "$path" in /opt/*|/usr/*) ;; *) continue ;; esac
    if [ -e "$path" ] && [ ! -d "$path" ] || [ -L "$path" ]; then echo "package-test: left behind: $path"; left=1; fi
  done </root/tellaro-files
  [ ! -e /opt/tellaro ] || { echo "package-test: /opt/tellaro is still there"; left=1; }
  [ $left = 0 ]
  echo "package-test: removed; nothing of it is left under /opt or /usr"
'
echo "package-test: passed"
