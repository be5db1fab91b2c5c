#!/usr/bin/env bash
# Start-up benchmark of the desktop shell (needs `make build` first).
# BENCH_RUNS sets the number of runs (default 5).
set -euo pipefail
cd "$(dirname "$0")"
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node bench.mjs 2> >(grep -v -e 'dbus-daemon' -e 'SpiRegistry' >&2)
