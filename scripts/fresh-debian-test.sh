#!/usr/bin/env bash
# Runs the README's `make test` (or the make targets given) as root in a fresh
# Debian 12 root made with debootstrap, from the committed tree alone: nothing
# this machine installed or built reaches it. Needs root and the Debian mirror.
#
#   scripts/fresh-debian-test.sh [--debian-node] [TARGET...]
#
# --debian-node puts Debian's nodejs and npm (Node.js 18) in the root first;
# without it the root has no Node.js at all. Either way the set-up must bring
# the pinned one. The bare root is kept in $FRESH_DEBIAN_CACHE (default
# /var/tmp/tellaro-debian12) and copied anew for every run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

debian_node=0
if [ "${1:-}" = "--debian-node" ]; then debian_node=1; shift; fi
targets=("$@")
((${#targets[@]})) || targets=(test)

if [ "$(id -u)" -ne 0 ]; then echo "fresh-debian-test: run as root" >&2; exit 2; fi
source scripts/lib/debian-root.sh
fresh_debian_root fresh-debian-test
# A clone of the committed tree, as CI takes it.
git clone -q --no-local "$ROOT" "$run_root/root/tellaro"
git -C "$run_root/root/tellaro" checkout -q --detach "$(git -C "$ROOT" rev-parse HEAD)"

inside="set -e
export DEBIAN_FRONTEND=noninteractive
if [ $debian_node = 1 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
  echo \"fresh-debian-test: the root has Debian's Node.js \$(node --version)\"
else
  ! command -v node >/dev/null || { echo 'fresh-debian-test: the bare root has a node' >&2; exit 1; }
  echo 'fresh-debian-test: the root has no Node.js'
fi
cd /root/tellaro
make ${targets[*]}"

# A private mount namespace: the mounts end with the run, whatever happens.
# The root becomes the namespace's own root (pivot_root, not chroot): the
# kernel refuses new user namespaces to a chrooted process, and Codex's
# command sandbox needs them, as on a real machine.
unshare --mount --fork -- sh -c '
  set -e
  r="$1"
  mount --make-rprivate /
  mount --bind "$r" "$r"
  mount -t proc proc "$r/proc"
  mount --rbind /sys "$r/sys"
  mount --rbind /dev "$r/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$r/dev/shm"
  mount -t tmpfs -o mode=1777 tmpfs "$r/tmp"
  mkdir -p "$r/.old-root"
  cd "$r"
  pivot_root . .old-root
  umount -l /.old-root
  exec env -i HOME=/root TERM=dumb LANG=C.UTF-8 NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$2"
' fresh-debian-test "$run_root" "$inside"
