#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program on its default source.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
bash scripts/build.sh
if [ ! -x build/bin/pelzora ]; then
  echo "run.sh: this stage of the project has no main program yet (build/bin/pelzora);" \
       "./test.sh runs everything that is built" >&2
  exit 1
fi
exec build/bin/pelzora "$@"
