#!/usr/bin/env bash
# Runs every benchmark (each bench/*/run.sh) and prints its figures.
set -uo pipefail
cd "$(dirname "$0")"
status=0
for script in */run.sh; do
  echo "== ${script%/run.sh}"
  bash "$script" || status=1
done
exit $status
