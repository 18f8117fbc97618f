#!/usr/bin/env bash
# A long call against the built program, to watch its descriptors, threads and memory: a
# playlist alternating a portrait and a 4:3 movie of the face picture, through a 3D mask (the
# only face accessory a stack holds), text and the clock; a client (pelzora-vcam writing into
# /dev/null) every PERIOD seconds for LENGTH seconds, cycling ten sizes, every STOPEVERY-th one
# stopped after 3 s. Writes a sample a minute to OUT/samples.txt (seconds, time, descriptors,
# threads, resident and anonymous resident KiB) and, at the end, the five-minute means to
# OUT/means.txt.
#   scripts/soak.sh OUT SECONDS [PERIOD LENGTH STOPEVERY]
# The program runs in a home of its own under OUT, on its own display and session bus. It needs
# the face picture (scripts/fetch-test-data.sh) and ffmpeg; where other copies of the program
# run, give it a /dev/shm of its own (unshare -m and a tmpfs).
set -euo pipefail
out=${1:?usage: soak.sh OUT SECONDS [PERIOD LENGTH STOPEVERY]}
seconds=${2:?usage: soak.sh OUT SECONDS [PERIOD LENGTH STOPEVERY]}
period=${3:-90} length=${4:-20} stopevery=${5:-6}
bin=$(cd "$(dirname "$0")/.." && pwd)/build/bin
face="${PELZORA_TEST_DATA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelzora-test-data}/astronaut.png"
[ -s "$face" ] || { echo "soak: no face picture at $face (scripts/fetch-test-data.sh)" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
root=$out/root
rm -rf "$root"

export HOME=$root/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_STATE_HOME=$HOME/.local/state
export XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$root/run TMPDIR=$root/tmp
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$TMPDIR"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"

# Two movies of six seconds with the face moving a little: 480 x 854 and 640 x 480. The head
# and shoulders are cut from the picture, 440 pixels high, so that the mask finds the face.
movie() {
  ffmpeg -loglevel error -y -f lavfi -i "color=c=$4:s=$1x$2:r=25:d=6" -loop 1 -i "$face" -filter_complex \
    "[1]crop=260:300:110:10,scale=-2:440[f];[0][f]overlay=x=(W-w)/2+12*sin(t*2):y=(H-h)/2+12*cos(t*2):shortest=1,format=yuvj420p" \
    -t 6 -c:v mjpeg -q:v 4 "$root/$3"
}
movie 480 854 portrait.avi 0x203040
movie 640 480 four3.avi 0x403020

settings=$XDG_DATA_HOME/Pelzora/Settings
mkdir -p "$settings/Layer0"
entry() { echo "<VideoEffect$1><Category val=\"$2\" /><SubCategory val=\"$3\" /><Name val=\"$4\" />$5</VideoEffect$1>"; }
cat >"$settings/Profile.xml" <<XML
<Profile version="1">
    <VideoProcessor>
        <LayerCount val="1" />
        <ActiveLayer val="0" />
        <EffectStack>
            <EffectStackSize val="3" />
            $(entry 0 "Face accessories" "3D Masks" "Cat" "")
            $(entry 1 "Text over video" "Text over video" "Text over video" "")
            $(entry 2 "Date &amp; Time" "Date &amp; Time" "Date &amp; Time" "")
        </EffectStack>
    </VideoProcessor>
</Profile>
XML
echo '<Profile version="1"><Layer><VideoSrcType val="6" /></Layer></Profile>' >"$settings/Layer0/Profile.xml"
cat >"$settings/Layer0/Playlist.pst" <<XML
<?xml version="1.0" encoding="utf-8" ?>
<PlayList ActiveItemIndex="0" PlaybackMode="Playing" LoopEnabled="1" ShuffleEnabled="0" MuteVolume="1">
<PlayListItems>
<PlayListItem Type="Movie" Name="$root/portrait.avi" Duration="6000" />
<PlayListItem Type="Movie" Name="$root/four3.avi" Duration="6000" />
</PlayListItems>
</PlayList>
XML

xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$bin/pelzora" >"$out/pelzora.out" 2>&1 &
runner=$!
descendants() { local child; for child in $(pgrep -P "$1"); do echo "$child"; descendants "$child"; done; }
pid=
for _ in $(seq 1 600); do
  for child in $(descendants "$runner"); do
    [ "$(cat "/proc/$child/comm" 2>/dev/null)" = pelzora ] && pid=$child
  done
  [ -n "$pid" ] && grep -qs "Entering the message loop" "$XDG_STATE_HOME/Pelzora/error.log" && break
  sleep 0.5
done
[ -n "$pid" ] || { echo "soak: the program did not start" >&2; kill "$runner"; exit 1; }

start=$(date +%s)
sample() {
  local elapsed status
  echo "# seconds time descriptors threads resident_kib anonymous_kib" >"$out/samples.txt"
  while kill -0 "$pid" 2>/dev/null; do
    elapsed=$(($(date +%s) - start))
    status=$(awk '/^Threads:/ { t = $2 } /^VmRSS:/ { r = $2 } /^RssAnon:/ { a = $2 } END { print t, r, a }' "/proc/$pid/status")
    echo "$elapsed $(date +%H:%M:%S) $(ls "/proc/$pid/fd" | wc -l) $status" | tee -a "$out/samples.txt"
    [ "$elapsed" -ge "$seconds" ] && break
    sleep 60
  done
}
sample &
sampler=$!

sizes=(1280x720 640x480 1920x1080 320x240 1366x768 352x288 800x600 1024x576 480x854 720x720)
n=0
while [ $(($(date +%s) - start)) -lt "$seconds" ] && kill -0 "$pid" 2>/dev/null; do
  life=$length
  [ $(((n + 1) % stopevery)) -eq 0 ] && life=3
  echo "$(($(date +%s) - start)) client $n ${sizes[$((n % 10))]} ${life}s" >>"$out/clients.txt"
  timeout -s TERM "$life" "$bin/pelzora-vcam" --output /dev/null --size "${sizes[$((n % 10))]}" >>"$out/vcam.err" 2>&1 || true
  n=$((n + 1))
  sleep $((period > life ? period - life : 0))
done
wait "$sampler" || true
kill -TERM "$pid" 2>/dev/null || true
wait "$runner" || true
awk '!/^#/ { w = int($1 / 300); n[w]++; d[w] += $3; t[w] += $4; r[w] += $5 }
     END { print "# minutes descriptors threads resident_mb"
           for (i = 0; i in n; i++) printf "%d-%d %.0f %.0f %.0f\n", i * 5, i * 5 + 5, d[i] / n[i], t[i] / n[i], r[i] / n[i] / 1024 }' \
  "$out/samples.txt" | tee "$out/means.txt"
