#!/usr/bin/env bash
# Runs every test suite; each runs even when an earlier one failed, and the
# script fails if any did.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
run() { echo "== $*"; "$@" || status=1; }

run npm run --silent lint
run ctest --test-dir build/cmake --output-on-failure
run npx vitest run --project protocol
run npx vitest run --project office
run npx vitest run --project companion
run npx vitest run --project e2e
exit $status
