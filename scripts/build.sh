#!/usr/bin/env bash
# Builds the three programs and lays out the runnable application folder
# build/app. Each step is skipped while its inputs are unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
APP="$ROOT/build/app"
source scripts/lib/toolchain.sh
source scripts/lib/stamps.sh
use_toolchain
mkdir -p "$APP"

# What every TypeScript build reads besides its own folder.
SHARED_INPUTS=(protocol hosting.json package.json package-lock.json)

step office office/dist/index.html office "${SHARED_INPUTS[@]}" -- \
  npm run --silent build -w office
step companion "$APP/companion/package.json" companion "${SHARED_INPUTS[@]}" -- \
  env TELLARO_APP_DIR="$APP" npm run --silent build -w companion

# Configured again only when the options change; a changed CMakeLists.txt is
# picked up by the build itself.
NODE="$(readlink -f "$TOOLS_BIN/node")"
CMAKE_OPTIONS=(-DCMAKE_BUILD_TYPE=Release "-DOFFICE_DIST=$ROOT/office/dist" "-DNODE_EXECUTABLE=$NODE")
if [ ! -f build/cmake/CMakeCache.txt ] ||
  [ "$(cat "$STAMPS/cmake-options" 2>/dev/null)" != "${CMAKE_OPTIONS[*]}" ]; then
  cmake -S . -B build/cmake "${CMAKE_OPTIONS[@]}" >/dev/null
  mkdir -p "$STAMPS"
  echo "${CMAKE_OPTIONS[*]}" >"$STAMPS/cmake-options"
fi
cmake --build build/cmake -j2
cmp -s build/cmake/tellaro "$APP/tellaro" || cp build/cmake/tellaro "$APP/tellaro"
cmp -s build/cmake/tellaro-mcp-relay "$APP/tellaro-mcp-relay" || cp build/cmake/tellaro-mcp-relay "$APP/tellaro-mcp-relay"

# Real files only, so the folder can be copied elsewhere and run.
place "$NODE" "$APP/node"
place "$(node scripts/codex-package.mjs dir)" "$APP/codex"
place office/dist "$APP/office"
place integration "$APP/integration"
if command -v cloudflared >/dev/null; then
  place "$(readlink -f "$(command -v cloudflared)")" "$APP/cloudflared/cloudflared"
fi
echo "build: $APP ready"
