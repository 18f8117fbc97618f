#!/usr/bin/env bash
# The test wrapper's limit: a program is ended after its quiet machine's limit times the load
# factor, with everything it started and a line that says so; the factor reaches the program,
# a factor given beforehand is kept, and any factor lies between 1 and 6.
# Argument: the source tree's root.
set -uo pipefail
root=${1:?usage: isolate_test.sh SOURCE_DIR}
isolate="$root/tests/isolate.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/isolate-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A program past its limit, with a child of its own: both end, the wrapper says why, and the
# exit status is timeout's.
start=$(date +%s)
PELZORA_TEST_TIME_SCALE=1 bash "$isolate" --limit 1 -- \
  bash -c "sleep 60 & echo \$! >'$work/child'; wait" 2>"$work/stderr"
status=$?
took=$(($(date +%s) - start))
[ "$status" = 124 ] || fail "a program past its limit gave $status, not 124"
[ "$took" -lt 20 ] || fail "a program with a limit of 1 s ran $took s"
grep -q "ran past its limit of 1 s (1 s on a quiet machine, times 1.00 for the load)" "$work/stderr" ||
  fail "no line names the limit: $(cat "$work/stderr")"
# Gone, or a zombie that nobody reaped yet.
gone() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
child=$(cat "$work/child" 2>/dev/null)
if [ -z "$child" ]; then
  fail "the program did not start its child"
else
  for _ in $(seq 200); do gone "$child" && break; sleep 0.1; done
  gone "$child" || { fail "the program's child outlived the limit by 20 s"; kill "$child"; }
fi

# Stretched by the factor given: two seconds within a limit of one, three times over; the
# program reads the same factor.
output=$(PELZORA_TEST_TIME_SCALE=3 bash "$isolate" --limit 1 -- bash -c 'sleep 2; echo "$PELZORA_TEST_TIME_SCALE"')
status=$?
[ "$status" = 0 ] || fail "a program inside its stretched limit gave $status"
[ "$output" = 3.00 ] || fail "the program read the factor '$output', not 3.00"
output=$(PELZORA_TEST_TIME_SCALE=100 bash "$isolate" -- bash -c 'echo "$PELZORA_TEST_TIME_SCALE"')
[ "$output" = 6.00 ] || fail "a factor of 100 given was held at '$output', not 6.00"

# Stretched as the load rises after the start: a program of 4 s within a limit of 2 s at a
# load of 1 goes on once the load reaches three times the processors a second in.
echo "0.50 0.50 0.50 1/100 1" >"$work/loadavg"
(sleep 1; echo "$((3 * $(nproc))).00 1.00 1.00 1/100 1" >"$work/loadavg.new" && mv "$work/loadavg.new" "$work/loadavg") &
env -u PELZORA_TEST_TIME_SCALE PELZORA_TEST_LOADAVG="$work/loadavg" bash "$isolate" --limit 2 -- sleep 4 2>"$work/stderr"
status=$?
wait
[ "$status" = 0 ] || fail "a program within a limit stretched by a rising load gave $status: $(cat "$work/stderr")"

# Worked out from the load, without a limit: a number from 1 to 6, and the exit status is the
# program's own.
output=$(env -u PELZORA_TEST_TIME_SCALE bash "$isolate" -- bash -c 'echo "$PELZORA_TEST_TIME_SCALE"; exit 7')
status=$?
[ "$status" = 7 ] || fail "the program's exit status 7 came back as $status"
awk -v s="$output" 'BEGIN { exit !(s ~ /^[0-9]+(\.[0-9]+)?$/ && s >= 1 && s <= 6) }' ||
  fail "the factor from the load is '$output'"

[ "$failures" = 0 ] && echo "all passed"
exit $((failures > 0))
