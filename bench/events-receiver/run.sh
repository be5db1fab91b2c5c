#!/usr/bin/env bash
# Event receiver benchmark: needs the built companion (make build).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node bench/events-receiver/run.mjs
