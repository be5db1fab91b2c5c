#!/usr/bin/env bash
# Office studio: frame rate open (gizmo on, 20 decor objects) against closed, model import time, WebGL contexts while thumbnails render.
set -euo pipefail
cd "$(dirname "$0")"
(cd ../.. && npx vite build --config bench/studio/vite.config.ts)
node measure.mjs
