#!/usr/bin/env bash
# Runs a test program in a temporary HOME with its own XDG folders, optionally under Xvfb,
# inside a private D-Bus session, or with Qt's offscreen platform.
#   isolate.sh [--xvfb] [--dbus] [--offscreen] [--limit seconds] -- program args...
# With --limit, the program (and all it started) is ended after that many seconds of a quiet
# machine, stretched by the machine's load: the highest load average over the processors seen
# from its start on, between 1 and 6 (a factor given in PELZORA_TEST_TIME_SCALE instead, held). The program gets the factor at its start in PELZORA_TEST_TIME_SCALE and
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

given=${PELZORA_TEST_TIME_SCALE:-}
# The load's file; its own test gives another to play a load that rises.
loadavg=${PELZORA_TEST_LOADAVG:-/proc/loadavg}
scale=$(awk -v given="$given" -v cpus="$(nproc)" \
  '{ s = given != "" ? given + 0 : $1 / cpus; if (s < 1) s = 1; if (s > 6) s = 6; printf "%.2f", s }' "$loadavg")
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
# The limit stretches with the highest load seen while the program runs, not only the load at
# its start: a suite started together with busy workers starts at a load average of 1 and
# reaches theirs a minute later. `timeout` holds the outer bound (the factor's greatest) and
# ends the program's whole group; the watch below ends it sooner through `timeout`.
factor() {
  awk -v peak="$1" -v cpus="$(nproc)" \
    '{ s = $1 / cpus; if (s < 1) s = 1; if (s > 6) s = 6; if (s < peak) s = peak; printf "%.2f", s }' "$loadavg"
}
allowed() { awk -v limit="$limit" -v scale="$1" 'BEGIN { printf "%d", limit * scale + 0.5 }'; }
# `timeout` leads a process group of its own, which holds all the program started.
signal_group() { kill -"$1" -- -"$runner" 2>/dev/null || kill -"$1" "$runner" 2>/dev/null; }
peak=$scale
timeout --kill-after=20 "$(allowed 6)" "${command[@]}" &
runner=$!
started=$SECONDS
overran=0
status=
while [ -z "$status" ]; do
  sleep 1 &
  ticker=$!
  ended=
  wait -n -p ended "$runner" "$ticker"
  code=$?
  if [ "$ended" = "$runner" ]; then
    status=$code
    kill "$ticker" 2>/dev/null
    break
  fi
  [ -n "$given" ] || peak=$(factor "$peak")
  if [ "$overran" = 0 ] && [ $((SECONDS - started)) -gt "$(allowed "$peak")" ]; then
    overran=$SECONDS
    signal_group TERM
  elif [ "$overran" != 0 ] && [ $((SECONDS - overran)) -gt 20 ]; then
    signal_group KILL
  fi
done
if [ "$overran" != 0 ] || [ "$status" = 124 ] || [ "$status" = 137 ]; then
  echo "isolate.sh: $1 ran past its limit of $(allowed "$peak") s ($limit s on a quiet machine," \
       "times $peak for the load): ended" >&2
  [ "$overran" = 0 ] || status=124
fi
exit "$status"
