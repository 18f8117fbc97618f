#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program on its default source.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
bash scripts/build.sh
exec build/bin/pelzora "$@"
