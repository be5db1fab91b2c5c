#!/usr/bin/env bash
# Companion benchmark: needs the built companion (make build).
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/companion/run.mjs
node bench/companion/first-answer.mjs
