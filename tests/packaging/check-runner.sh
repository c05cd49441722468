#!/usr/bin/env bash
# doorweft-run starts the door only after a conversion that wrote DOOR.SYS:
# over a DOOR.SYS carried over from DOS in upper case, under the name the
# configuration gives it, the door starts and reads the new caller; after a
# failure it does not start, and the status is doorweft's, with one line.
# Usage: check-runner.sh RUNNER PROGRAM
set -euo pipefail
runner=$(realpath "$1")
program=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

node=$work/node
mkdir "$node"
printf 'DORINFO1.DEF\r\nDOOR.SYS\r\n2\r\n' > "$node/doorweft.cfg"
printf '%s\r\n' "QUORVEX BBS" SYSOP NAME COM2 "9600 BAUD,N,8,1" 0 Jane Smith Springfield 1 50 30 \
  > "$node/DORINFO1.DEF"
printf 'OLD CALLER\r\n' > "$node/DOOR.SYS"
# The door: records its arguments and line 10 of the DOOR.SYS it was given.
printf '#!/bin/sh\nprintf "%%s\\n" "$*" > started\nsed -n 10p "$1" | tr -d "\\r" >> started\n' > "$node/door"
chmod +x "$node/door"

run() { (cd "$node" && DOORWEFT=$program setsid --wait "$runner" "$@" </dev/null >"$work/out" 2>"$work/err"); }

# case | configuration's DOOR.SYS name
for name in DOOR.SYS door.sys; do
  printf 'DORINFO1.DEF\r\n%s\r\n2\r\n' "$name" > "$node/doorweft.cfg"
  rm -f "$node/started"
  status=0; run doorweft.cfg ./door DOOR.SYS "an argument" || status=$?
  [ "$status" -eq 0 ] || fail "$name: exits with $status over an upper-case DOOR.SYS: $(cat "$work/err")"
  [ "$(cat "$node/started" 2>/dev/null)" = $'DOOR.SYS an argument\nJANE SMITH' ] ||
    fail "$name: the door did not start with its arguments on the new caller: $(cat "$node/started" 2>/dev/null)"
  [ ! -e "$node/door.sys" ] || fail "$name: a second, lower-case door.sys was made"
  [ ! -s "$work/err" ] || fail "$name: writes on standard error: $(cat "$work/err")"
done

# failure | doorweft's status
rm -f "$node/started" "$node/DORINFO1.DEF"
status=0; run doorweft.cfg ./door DOOR.SYS || status=$?
[ "$status" -eq 53 ] || fail "a missing drop file exits with $status, not 53"
[ ! -e "$node/started" ] || fail "the door started after a failed conversion"
[ "$(wc -l < "$work/err")" -eq 1 ] && grep -q '^doorweft-run: .*status 53' "$work/err" ||
  fail "not one line naming the status on standard error: $(cat "$work/err")"

status=0; run doorweft.cfg || status=$?
[ "$status" -eq 2 ] || fail "without a door it exits with $status, not 2"

echo "doorweft-run: $failures failures"
[ "$failures" -eq 0 ]
