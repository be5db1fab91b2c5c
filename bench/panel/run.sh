#!/usr/bin/env bash
# Worker panel: render time with a busy store, renders per frame during a burst of progress events, live WebGL contexts.
set -euo pipefail
cd "$(dirname "$0")"
ROOT="$(cd ../.. && pwd)"
(cd "$ROOT" && npx vite build --config bench/panel/vite.config.ts)
node measure.mjs
