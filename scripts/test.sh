#!/usr/bin/env bash
# Runs every check and test suite; each runs even when an earlier one failed,
# and the script fails if any did.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
source scripts/lib/toolchain.sh
use_toolchain
status=0
run() { echo "== $*"; "$@" || status=1; }

run node scripts/check-versions.mjs
run npm run --silent typecheck
run npm run --silent lint
run ctest --test-dir build/cmake --output-on-failure
run npx vitest run --project protocol
run npx vitest run --project office
run npx vitest run --project companion
run npx vitest run --project e2e
# Needs root and the Debian mirror; a couple of minutes (the package build, lintian, the install).
run make --no-print-directory package-test
exit $status
