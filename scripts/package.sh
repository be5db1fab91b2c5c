#!/usr/bin/env bash
# Builds build/tellaro_<version>_amd64.deb from build/app: the application
# under /opt/tellaro, /usr/bin/tellaro, its desktop entry, icons and AppStream
# metadata, and the Debian packages it needs as dependencies; then lintian
# checks it. Run after the build (make package does both).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
source scripts/lib/toolchain.sh
use_toolchain

APP="$ROOT/build/app"
VERSION="$(node -p 'require("./package.json").version')"
ARCH="$(dpkg --print-architecture)"
STAGE="$ROOT/build/package/tellaro"
DEB="$ROOT/build/tellaro_${VERSION}_${ARCH}.deb"
[ -x "$APP/tellaro" ] || { echo "package: build/app is missing; run make build" >&2; exit 1; }

rm -rf "$STAGE"
mkdir -p "$STAGE/DEBIAN" "$STAGE/opt" "$STAGE/usr/bin"
# Owned by root whoever builds; hard links (the Codex binaries) stay links.
cp -a "$APP" "$STAGE/opt/tellaro"
ln -s /opt/tellaro/tellaro "$STAGE/usr/bin/tellaro"

# Tidied as Debian ships binaries: libraries are loaded, not run; symbols
# stripped; the companion's modules without their build leftovers, lint
# settings and install-time command-line tools' execute bits.
opt="$STAGE/opt/tellaro"
rm -rf "$opt/companion/node_modules/better-sqlite3/build/Release/obj.target"
find "$opt" -name 'test_extension.node' -delete
find "$opt" \( -name '.eslintrc*' -o -name '.npmignore' \) -type f -delete
find "$opt" -type f \( -name '*.so' -o -name '*.so.*' -o -name '*.node' \) -exec chmod 0644 {} +
while IFS= read -r -d '' file; do
  if [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ]; then
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$file"
  fi
done < <(find "$opt/tellaro" "$opt/node" "$opt/companion/node_modules" "$opt/codex/codex-resources" -type f -print0)
find "$opt/companion/node_modules" -type f -name '*.js' -perm /111 -exec chmod a-x {} +

share="$STAGE/usr/share"
install -D -m 0644 packaging/tellaro.desktop "$share/applications/tellaro.desktop"
node packaging/make-icons.mjs "$share/icons/hicolor"
install -D -m 0644 packaging/tellaro.svg "$share/icons/hicolor/scalable/apps/tellaro.svg"
release_date="$(date -u -d "@$(git log -1 --format=%ct)" +%F)"
mkdir -p "$share/metainfo"
sed -e "s/@VERSION@/$VERSION/" -e "s/@DATE@/$release_date/" packaging/metainfo.xml.in \
  >"$share/metainfo/com.brimwick.quorvane.metainfo.xml"
install -D -m 0644 packaging/copyright "$share/doc/tellaro/copyright"
install -D -m 0644 packaging/lintian-overrides "$share/lintian/overrides/tellaro"
changelog="$share/doc/tellaro/changelog.gz"
printf 'tellaro (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- Brimwick <packages@brimwick.invalid>  %s\n' \
  "$VERSION" "$VERSION" "$(date -u -R -d "@$(git log -1 --format=%ct)")" | gzip -9n >"$changelog"
chmod 0644 "$changelog"

# The shared libraries the shell and Node.js link against, as Debian names them.
shlibs="$(mktemp -d)"
trap 'rm -rf "$shlibs"' EXIT
mkdir -p "$shlibs/debian"
printf 'Source: tellaro\n\nPackage: tellaro\nArchitecture: any\n' >"$shlibs/debian/control"
libraries="$(cd "$shlibs" && dpkg-shlibdeps -O -e"$APP/tellaro" -e"$APP/node" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
# What the companion runs (Git for lanes, the file manager and pickers) and the notification and tray services.
depends="$libraries, git, xdg-utils"
installed_kib="$(du -sk --exclude=DEBIAN "$STAGE" | cut -f1)"
cat >"$STAGE/DEBIAN/control" <<CONTROL
Package: tellaro
Version: $VERSION
Architecture: $ARCH
Maintainer: Brimwick <packages@brimwick.invalid>
Installed-Size: $installed_kib
Depends: $depends
Recommends: zenity, dbus-user-session
Section: devel
Priority: optional
Description: 3D office where AI workers carry out tasks through Codex
 Tellaro shows a small 3D office in which AI workers take tasks, walk to
 their desks and carry them out through the Codex command-line agent. It
 bundles its companion server, Node.js and the Codex CLI under /opt/tellaro.
CONTROL

find "$STAGE" -type d -exec chmod 0755 {} +
rm -f "$ROOT"/build/tellaro_*.deb
dpkg-deb --root-owner-group -Zxz -z6 --build "$STAGE" "$DEB" >/dev/null
echo "package: $DEB"
