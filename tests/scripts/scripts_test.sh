#!/usr/bin/env bash
# The two commands of the README on a machine with every package installed: ./run.sh builds and
# starts without asking the package system for anything, and ./test.sh fetches the test picture
# once, then keeps it. Each runs on a copy of the checkout's scripts with the build replaced by
# a stub, and with apt-get, sudo and ctest replaced by fakes that log their calls.
# Argument: the source tree's root.
set -uo pipefail
root=${1:?usage: scripts_test.sh SOURCE_DIR}
work=$(mktemp -d "${TMPDIR:-/tmp}/scripts-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A checkout of the scripts whose build makes a program that prints its arguments.
tree="$work/tree"
mkdir -p "$tree/scripts"
cp "$root/run.sh" "$root/test.sh" "$tree/"
cp "$root"/scripts/*.sh "$tree/scripts/"
cat >"$tree/scripts/build.sh" <<'STUB'
cd "$(dirname "$0")/.." && mkdir -p build/bin
printf '#!/bin/sh\necho "pelzora started $*"\n' >build/bin/pelzora && chmod +x build/bin/pelzora
STUB

# Fakes: every call is logged. apt-get fails loudly unless asked to hand out a scikit-image
# archive holding a picture of known bytes.
fakes="$work/bin"
calls="$work/calls.log"
mkdir -p "$fakes"
cat >"$fakes/apt-get" <<STUB
#!/usr/bin/env bash
echo "apt-get \$*" >>"$calls"
if [ "\${FAKE_APT_SERVES:-0}" = 1 ]; then
  [ "\$1" = download ] || exit 0
  package="$work/package"
  mkdir -p "\$package/DEBIAN" "\$package/usr/lib/python3/dist-packages/skimage/data"
  printf 'Package: python3-skimage\nVersion: 1\nArchitecture: all\nMaintainer: t <t@t>\nDescription: t\n' >"\$package/DEBIAN/control"
  echo "face bytes" >"\$package/usr/lib/python3/dist-packages/skimage/data/astronaut.png"
  dpkg-deb --build "\$package" python3-skimage_1_all.deb >/dev/null
  exit 0
fi
echo "apt-get called: \$*" >&2
exit 100
STUB
printf '#!/usr/bin/env bash\necho "sudo $*" >>"%s"\nexec "$@"\n' "$calls" >"$fakes/sudo"
printf '#!/usr/bin/env bash\necho "ctest $*" >>"%s"\n' "$calls" >"$fakes/ctest"
chmod +x "$fakes"/*

run() { PATH="$fakes:$PATH" PELZORA_TEST_DATA_CACHE="$work/cache" "$@"; }

# ./run.sh: no test data in the cache, no package system.
: >"$calls"
output=$(run bash "$tree/run.sh" --silent 2>&1)
status=$?
[ $status -eq 0 ] || fail "run.sh exited with $status: $output"
grep -q "pelzora started --silent" <<<"$output" || fail "run.sh did not start the program: $output"
[ ! -s "$calls" ] || fail "run.sh called: $(cat "$calls")"
[ ! -e "$work/cache" ] || fail "run.sh fetched test data"

# ./test.sh: fetches the picture into the cache, then runs the tests.
: >"$calls"
output=$(FAKE_APT_SERVES=1 run bash "$tree/test.sh" -L unit 2>&1)
status=$?
[ $status -eq 0 ] || fail "test.sh exited with $status: $output"
[ "$(cat "$work/cache/astronaut.png" 2>/dev/null)" = "face bytes" ] || fail "test.sh did not fetch the picture: $output"
grep -q "apt-get download python3-skimage" "$calls" || fail "test.sh did not download the archive"
grep -q "ctest .*-L unit" "$calls" || fail "test.sh did not run the tests"

# ./test.sh again: the cached picture is kept and nothing is fetched.
: >"$calls"
output=$(run bash "$tree/test.sh" 2>&1)
status=$?
[ $status -eq 0 ] || fail "test.sh with a cached picture exited with $status: $output"
! grep -q apt-get "$calls" || fail "test.sh with a cached picture called: $(cat "$calls")"

# ./test.sh when the picture cannot be fetched: it stops before the tests, not after them.
rm -rf "$work/cache"
: >"$calls"
run bash "$tree/test.sh" >/dev/null 2>&1 && fail "test.sh passed without its test picture"
! grep -q ctest "$calls" || fail "test.sh ran the tests without the test picture"

[ $failures -eq 0 ] && echo "scripts: all cases pass"
exit $((failures > 0))
