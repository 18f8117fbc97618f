#!/usr/bin/env bash
# Fetches the data the tests need and no program does: the face photograph of the face tests,
# taken out of Debian's scikit-image archive into a cache folder outside the checkout, never
# installed (it would pull in scipy) nor committed. A picture already in the cache is kept and
# nothing is fetched.
set -euo pipefail

face_cache="${PELZORA_TEST_DATA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelzora-test-data}"
face_picture="$face_cache/astronaut.png"
[ -s "$face_picture" ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

echo "fetch-test-data: fetching the face picture into $face_cache"
"${sudo[@]}" apt-get update >/dev/null
scratch=$(mktemp -d)
chmod 755 "$scratch"  # apt downloads as its own user
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && apt-get download python3-skimage >/dev/null)
dpkg-deb -x "$scratch"/python3-skimage_*.deb "$scratch/tree"
found=$(find "$scratch/tree" -path '*skimage/data/astronaut.png' | head -n 1)
[ -n "$found" ] || { echo "fetch-test-data: astronaut.png not in python3-skimage" >&2; exit 1; }
mkdir -p "$face_cache"
cp "$found" "$face_picture.tmp" && mv "$face_picture.tmp" "$face_picture"
