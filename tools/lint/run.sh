#!/usr/bin/env bash
# Lints the office's import layers and the wire contract below them. The lint tools live in their own folder
# (they need TypeScript's compiler API, which the projects' native TypeScript
# lacks) and are installed here on first use and whenever their lock changes.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools=tools/lint
if [ ! -f "$tools/node_modules/.package-lock.json" ] || [ "$tools/package-lock.json" -nt "$tools/node_modules/.package-lock.json" ]; then
  echo "lint: installing the lint tools"
  npm ci --prefix "$tools" --no-audit --no-fund --loglevel=error
fi
exec "$tools/node_modules/.bin/eslint" --config "$tools/eslint.config.mjs" --max-warnings 0 office protocol "$@"
