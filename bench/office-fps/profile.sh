#!/usr/bin/env bash
# Builds the bench page and profiles the animated office on two cores (see profile.mjs).
set -euo pipefail
cd "$(dirname "$0")"
(cd ../.. && npx vite build --config bench/office-fps/vite.config.ts)
CORES="${OFFICE_FPS_CORES:-0,1}"
echo "load before the run: $(uptime)"
OFFICE_FPS_CORES="$CORES" taskset -c "$CORES" node profile.mjs
echo "load after the run: $(uptime)"
