#!/usr/bin/env bash
# Office frame rate with and without glow layers, time to first frame, entry chunk size.
set -euo pipefail
cd "$(dirname "$0")"
ROOT="$(cd ../.. && pwd)"
# The entry chunk is measured from a fresh product build.
(cd "$ROOT" && npm run --silent build -w office >/dev/null)
(cd "$ROOT" && npx vite build --config bench/office-fps/vite.config.ts)
node measure.mjs
