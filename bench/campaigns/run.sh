#!/usr/bin/env bash
# Campaign state benchmark: needs the built companion (make build).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node bench/campaigns/run.mjs
