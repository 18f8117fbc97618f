#!/usr/bin/env bash
# Runs a test program in a temporary HOME with its own XDG folders, optionally under Xvfb,
# inside a private D-Bus session, or with Qt's offscreen platform.
#   isolate.sh [--xvfb] [--dbus] [--offscreen] -- program args...
set -u
xvfb=0 dbus=0
while [ $# -gt 0 ]; do
  case "$1" in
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

command=("$@")
if [ "$dbus" = 1 ]; then
  command=(dbus-run-session -- "${command[@]}")
fi
if [ "$xvfb" = 1 ]; then
  command=(xvfb-run -a -s "-screen 0 1280x1024x24" "${command[@]}")
fi
"${command[@]}"
