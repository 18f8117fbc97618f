#!/usr/bin/env bash
# Runs a test program in a temporary HOME with its own XDG folders, optionally under Xvfb,
# inside a private D-Bus session, or with Qt's offscreen platform.
#   isolate.sh [--xvfb] [--dbus] [--offscreen] [--limit seconds] -- program args...
# With --limit, the program (and all it started) is ended after that many seconds of a quiet
# machine, stretched by the machine's load as the program starts: the load average over the
# processors, between 1 and 6. The program gets that factor in PELZORA_TEST_TIME_SCALE and
# stretches its own waits by it (testsupport::TimeScale); a factor already in that variable
# is kept, held between the same bounds.
set -u
xvfb=0 dbus=0 limit=
while [ $# -gt 0 ]; do
  case "$1" in
    --limit) limit=$2; shift ;;
    --xvfb) xvfb=1 ;;
    --dbus) dbus=1 ;;
    --offscreen) export QT_QPA_PLATFORM=offscreen ;;
    --) shift; break ;;
    *) break ;;
  esac
  shift
done

root=$(mktemp -d "${TMPDIR:-/tmp}/pelzora-test.XXXXXX")
trap 'rm -rf "$root"' EXIT
export HOME="$root/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_STATE_HOME="$HOME/.local/state" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$root/run" TMPDIR="$root/tmp"
export PELZORA_SYSTEM_REGISTRY="$root/system-registry"
# System places of installations (/opt, /usr/local/bin, menus) under the test's folder too.
export PELZORA_SYSTEM_PREFIX="$root/system"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$TMPDIR" "$PELZORA_SYSTEM_REGISTRY"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"

scale=$(awk -v given="${PELZORA_TEST_TIME_SCALE:-}" -v cpus="$(nproc)" \
  '{ s = given != "" ? given + 0 : $1 / cpus; if (s < 1) s = 1; if (s > 6) s = 6; printf "%.2f", s }' /proc/loadavg)
export PELZORA_TEST_TIME_SCALE=$scale

command=("$@")
if [ "$dbus" = 1 ]; then
  command=(dbus-run-session -- "${command[@]}")
fi
if [ "$xvfb" = 1 ]; then
  command=(xvfb-run -a -s "-screen 0 1280x1024x24" "${command[@]}")
fi
if [ -z "$limit" ]; then
  "${command[@]}"
  exit
fi
seconds=$(awk -v limit="$limit" -v scale="$scale" 'BEGIN { printf "%d", limit * scale + 0.5 }')
status=0
timeout --kill-after=20 "$seconds" "${command[@]}" || status=$?
if [ "$status" = 124 ] || [ "$status" = 137 ]; then
  echo "isolate.sh: $1 ran past its limit of $seconds s ($limit s on a quiet machine," \
       "times $scale for the load): ended" >&2
fi
exit "$status"
