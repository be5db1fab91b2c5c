# Sourced by the set-up, build and test scripts: the Node.js and npm that every
# step runs, brought into build/tools from the npm registry, so a machine with
# an older Node.js (Debian 12 ships 18) or none at all builds the same way.
# The versions and their sha512 sums are pinned in scripts/toolchain/package-lock.json;
# npm ci refuses a tarball whose sum differs.

TOOLCHAIN_SOURCE="$ROOT/scripts/toolchain"
TOOLS="$ROOT/build/tools"
TOOLS_BIN="$TOOLS/bin"
# Raised when the folder's layout changes, so older installs are replaced.
TOOLCHAIN_LAYOUT=2

# The npm package name's processor part for this machine.
toolchain_arch() {
  local machine
  machine="$(dpkg --print-architecture 2>/dev/null || uname -m)"
  case "$machine" in
    amd64 | x86_64) echo x64 ;;
    arm64 | aarch64) echo arm64 ;;
    *) echo "toolchain: no Node.js package for the processor '$machine'" >&2; return 1 ;;
  esac
}

# What the pinned toolchain is: the lock's contents, this processor and the
# layout this script makes.
toolchain_fingerprint() {
  { cat "$TOOLCHAIN_SOURCE/package-lock.json"; toolchain_arch; echo "layout $TOOLCHAIN_LAYOUT"; } | sha256sum | cut -d' ' -f1
}

toolchain_present() {
  [ -f "$TOOLS/.installed" ] && [ "$(cat "$TOOLS/.installed")" = "$(toolchain_fingerprint)" ] &&
    "$TOOLS_BIN/node" --version >/dev/null 2>&1
}

# Whatever node and npm the machine has only fetch the pinned ones; Debian's
# packages are installed for that when there are none.
bootstrap_npm() {
  if command -v npm >/dev/null && command -v node >/dev/null; then return 0; fi
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "toolchain: installing Debian's nodejs and npm to fetch the pinned Node.js"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm ca-certificates >/dev/null
}

# The machine's PATH without build/tools, for the fetch.
machine_path() {
  local entry kept=()
  IFS=: read -ra entries <<<"$PATH"
  for entry in "${entries[@]}"; do [ "$entry" = "$TOOLS_BIN" ] || kept+=("$entry"); done
  (IFS=:; echo "${kept[*]}")
}

pinned_version() {
  node -p "require(process.argv[1]).packages['node_modules/$1'].version" "$TOOLCHAIN_SOURCE/package-lock.json"
}

ensure_toolchain() {
  if toolchain_present; then return 0; fi
  local arch staging fetch_path
  arch="$(toolchain_arch)"
  fetch_path="$(machine_path)"
  local PATH="$fetch_path"
  bootstrap_npm
  echo "toolchain: fetching Node.js $(pinned_version "node-linux-$arch") and npm $(pinned_version npm) into build/tools"
  staging="$TOOLS.new"
  rm -rf "$staging"
  mkdir -p "$staging"
  cp "$TOOLCHAIN_SOURCE/package.json" "$TOOLCHAIN_SOURCE/package-lock.json" "$staging/"
  (cd "$staging" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)

  # Our own links: npm's bin linking differs between versions (npm 9 links no
  # "node" bin at all).
  mkdir -p "$staging/bin"
  ln -s "../node_modules/node-linux-$arch/bin/node" "$staging/bin/node"
  ln -s ../node_modules/npm/bin/npm-cli.js "$staging/bin/npm"
  ln -s ../node_modules/npm/bin/npx-cli.js "$staging/bin/npx"
  if [ "$("$staging/bin/node" --version 2>/dev/null)" != "v$(pinned_version "node-linux-$arch")" ]; then
    echo "toolchain: no runnable Node.js for $arch after the install" >&2
    return 1
  fi
  if [ "$(PATH="$staging/bin:$PATH" npm --version)" != "$(pinned_version npm)" ]; then
    echo "toolchain: the installed npm is not the pinned one" >&2
    return 1
  fi
  rm -rf "$TOOLS"
  mv "$staging" "$TOOLS"
  toolchain_fingerprint >"$TOOLS/.installed"
}

# Every later command (npm scripts, CMake, the tests) finds these first.
use_toolchain() {
  export PATH="$TOOLS_BIN:$PATH"
}
