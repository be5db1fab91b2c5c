#!/usr/bin/env bash
# Loops: cost of one engine state change with a full store, and how soon the
# four lanes of a delivery run reach the companion after the plan task is done.
set -euo pipefail
cd "$(dirname "$0")"
ROOT="$(cd ../.. && pwd)"
(cd "$ROOT" && npx vite build --config bench/loops/vite.config.ts)
node measure.mjs
