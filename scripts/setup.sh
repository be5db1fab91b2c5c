#!/usr/bin/env bash
# Installs what the build and the tests need; quick when everything is present.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
source scripts/lib/toolchain.sh

PACKAGES=(
  build-essential cmake pkg-config python3 git
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libbrotli-dev libgtest-dev libtomlplusplus-dev
  xvfb xauth dbus dbus-x11 libglib2.0-bin
  chromium zenity xdg-utils webkit2gtk-driver
  iproute2 procps curl
  lintian debootstrap
)

# dpkg-query fails for a package it has never seen; what it lists is enough.
installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null | sed -n 's/ install ok installed$//p' || true)"
missing=()
for p in "${PACKAGES[@]}"; do
  grep -qx "$p" <<<"$installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

ensure_toolchain
use_toolchain

# npm ci only when the lock file or the Node.js that runs the packages changed
# since the last install (a dependency changed in a package.json changes the
# lock file too, or npm ci would refuse it).
stamp=node_modules/.tellaro-installed
wanted="$({ cat package-lock.json; node --version; } | sha256sum | cut -d' ' -f1)"
if [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  echo "$wanted" >"$stamp"
fi
