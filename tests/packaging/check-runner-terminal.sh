#!/usr/bin/env bash
# doorweft-run after a failure on the caller's terminal: one line that fits
# 79 columns and names no path (the details go to the log), then a wait so
# that the caller can read it before the board redraws: DOORWEFT_RUN_PAUSE
# seconds (5 unless set; 0 none), ended early by a key, with the terminal's
# settings given back.
# Usage: check-runner-terminal.sh RUNNER PROGRAM
set -euo pipefail
if ! command -v python3 >/dev/null; then
  echo "SKIP: python3, which makes the pseudo-terminal, is not installed"
  exit 77
fi
runner=$(realpath "$1")
program=$(realpath "$2")
on_pty=$(dirname "$(realpath "$0")")/on-pty.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$work"
printf 'DORINFO1.DEF\r\nDOOR.SYS\r\n1\r\n' > doorweft.cfg
export DOORWEFT=$program DOORWEFT_RUN_LOG=0 TERM=dumb
# seconds_of OUTPUT; status_of OUTPUT
seconds_of() { sed -n 's/^seconds //p' <<< "$1"; }
status_of() { sed -n 's/^status //p' <<< "$1"; }
at_least() { awk -v s="$1" -v b="$2" 'BEGIN { exit !(s >= b) }'; }
below() { awk -v s="$1" -v b="$2" 'BEGIN { exit !(s < b) }'; }

# No key: the wait lasts the pause, and no longer than a bound.
out=$(DOORWEFT_RUN_PAUSE=2 python3 "$on_pty" "$runner" doorweft.cfg "$work/door")
[ "$(status_of "$out")" = 53 ] || fail "exits with $(status_of "$out"), not 53"
at_least "$(seconds_of "$out")" 2 && below "$(seconds_of "$out")" 20 ||
  fail "DOORWEFT_RUN_PAUSE=2 waited $(seconds_of "$out") s"
line=$(grep '^doorweft-run' <<< "$out" || true)
[ -n "$line" ] && [ ${#line} -le 79 ] || fail "the caller's line is missing or wider than 79 columns: '$line'"
grep -q '/' <<< "$line" && fail "the caller's line names a path: $line"
grep -q "$work\|see .* in man" <<< "$out" && fail "the caller sees the details: $out"

# A key ends a long wait early; the terminal gets its settings back.
out=$(DOORWEFT_RUN_PAUSE=30 python3 "$on_pty" --key-after 'tell the sysop' \
  sh -c '"$0" doorweft.cfg ./door; echo "runner status $?"; stty -a' "$runner")
grep -q '^runner status 53' <<< "$out" || fail "after a key: $(grep 'runner status' <<< "$out")"
below "$(seconds_of "$out")" 20 || fail "a key did not end the wait of 30 s: $(seconds_of "$out") s after it"
grep -qE '(^| )icanon ' <<< "$out" && grep -qE '(^| )echo ' <<< "$out" ||
  fail "the terminal is left without its line editing or echo: $out"

# DOORWEFT_RUN_PAUSE=0: no wait (the default would be 5 s).
out=$(DOORWEFT_RUN_PAUSE=0 python3 "$on_pty" "$runner" doorweft.cfg ./door)
below "$(seconds_of "$out")" 4 || fail "DOORWEFT_RUN_PAUSE=0 still waited $(seconds_of "$out") s"
out=$(env -u DOORWEFT_RUN_PAUSE python3 "$on_pty" "$runner" doorweft.cfg ./door)
at_least "$(seconds_of "$out")" 5 || fail "the default wait lasted $(seconds_of "$out") s, not 5"

echo "doorweft-run on a terminal: $failures failures"
[ "$failures" -eq 0 ]
