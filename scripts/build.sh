#!/usr/bin/env bash
# Builds the three programs and lays out the runnable application folder build/app.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
APP="$ROOT/build/app"
mkdir -p "$APP"

npm run --silent build -w office
TELLARO_APP_DIR="$APP" npm run --silent build -w companion

cmake -S . -B build/cmake -DCMAKE_BUILD_TYPE=Release -DOFFICE_DIST="$ROOT/office/dist" >/dev/null
cmake --build build/cmake -j2
cp build/cmake/tellaro "$APP/tellaro"

ln -sfn "$(command -v node)" "$APP/node"
ln -sfn "$ROOT/node_modules" "$APP/companion/node_modules"
mkdir -p "$APP/codex/bin"
ln -sfn "$ROOT/node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex" "$APP/codex/bin/codex"
rm -rf "$APP/office" && cp -r office/dist "$APP/office"
rm -rf "$APP/integration" && cp -r integration "$APP/integration"
if command -v cloudflared >/dev/null; then
  mkdir -p "$APP/cloudflared" && ln -sfn "$(command -v cloudflared)" "$APP/cloudflared/cloudflared"
fi
echo "build: $APP ready"
