#!/usr/bin/env bash
# Office frame rate with and without glow layers, time to first frame, entry
# chunk size; the frame rate while animating on two cores; the CPU of the
# office with nothing happening, in headless Chromium and in the desktop
# window (needs `make build` first for the latter).
set -euo pipefail
cd "$(dirname "$0")"
ROOT="$(cd ../.. && pwd)"
# The entry chunk is measured from a fresh product build.
(cd "$ROOT" && npm run --silent build -w office >/dev/null)
(cd "$ROOT" && npx vite build --config bench/office-fps/vite.config.ts)
echo "load before the run: $(uptime)"
node measure.mjs
# Two cores, the size of the smallest machine users and our CI have; others' load on them shows in uptime.
CORES="${OFFICE_FPS_CORES:-0,1}"
OFFICE_FPS_CORES="$CORES" taskset -c "$CORES" node animated.mjs
node idle-cpu.mjs
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node idle-desktop.mjs 2> >(grep -v -e 'dbus-daemon' -e 'SpiRegistry' >&2)
echo "load after the run: $(uptime)"
