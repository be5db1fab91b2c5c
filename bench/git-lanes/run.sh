#!/usr/bin/env bash
# Git lanes: lane creation, status and commit latency through the built companion on a repository
# of 5,000 files (p50); the tool loadout's render cost with 40 tools in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")"
ROOT="$(cd ../.. && pwd)"
node lanes.mjs
(cd "$ROOT" && npx vite build --config bench/git-lanes/vite.config.ts)
node loadout.mjs
