#!/usr/bin/env bash
# Office command plans benchmark: apply-plan latency, the view's unchanged poll, the session mirror's CPU.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node bench/office-commands/run.mjs
