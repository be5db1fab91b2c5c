#!/usr/bin/env bash
# Codex turns benchmark: needs the built app (make build).
# BENCH_PAIRS and BENCH_FOLLOW_UP_PAIRS set the number of timed pairs (default 10 and 5).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node bench/codex-turns/run.mjs
