#!/usr/bin/env bash
# Companion benchmark: needs the built companion (make build).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node bench/companion/run.mjs
