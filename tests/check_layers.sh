#!/usr/bin/env bash
# Layers point one way: fails, naming each offending line, when a source file includes a
# folder its layer must not know. Argument: the source tree's root.
set -uo pipefail
root=${1:?usage: check_layers.sh SOURCE_DIR}
cd "$root" || exit 2

# folder | include prefixes it must not use | includes allowed all the same
rules=(
  'platform|app/ pipeline/ effects/ ui/ vcam/ glimmet/ recorder/ Installer/|'
  'glimmet|app/ pipeline/ effects/ ui/ vcam/ recorder/ Installer/|'
  'recorder|app/ pipeline/ effects/ ui/ vcam/ glimmet/ Installer/|'
  'Installer|app/ pipeline/ effects/ ui/ vcam/ glimmet/ recorder/|'
  'vcam|app/ pipeline/ effects/ ui/ glimmet/ recorder/ Installer/|app/Frame.h app/Tick.h pipeline/FileMapping.h pipeline/OutputSizeRule.h'
  'pipeline|ui/ platform/paint/ vcam/ recorder/ Installer/|'
  'effects|ui/ vcam/ recorder/ Installer/|'
  'app|vcam/ recorder/ Installer/|'
  'ui|vcam/ recorder/ Installer/|'
)

failures=0
for rule in "${rules[@]}"; do
  IFS='|' read -r folder forbidden allowed <<<"$rule"
  [ -d "$folder" ] || continue
  while IFS= read -r hit; do
    included=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$hit")
    bad=0
    for prefix in $forbidden; do
      [[ "$included" == "$prefix"* ]] && bad=1
    done
    for exception in $allowed; do
      [[ "$included" == "$exception" ]] && bad=0
    done
    if [ "$bad" -eq 1 ]; then
      echo "layer broken: $hit"
      failures=$((failures + 1))
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder")
done

if [ "$failures" -gt 0 ]; then
  echo "$failures include(s) break the one-way layers"
  exit 1
fi
echo "layers: every include points one way"
