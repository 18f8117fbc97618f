#!/usr/bin/env bash
# Installs what is missing, fetches the test data, builds, and runs every test headless; says
# how long each took.
# Arguments go to ctest (for example -L unit).
set -euo pipefail
cd "$(dirname "$0")"
start=$(date +%s)
bash scripts/install-deps.sh
bash scripts/fetch-test-data.sh
installed=$(date +%s)
bash scripts/build.sh
built=$(date +%s)
status=0
(cd build && ctest --output-on-failure --parallel "$(nproc)" "$@") || status=$?
tested=$(date +%s)
echo "install: $((installed - start)) s, build: $((built - installed)) s, tests: $((tested - built)) s"
exit $status
