#!/usr/bin/env bash
# doorweft-run starts the door only after a conversion that wrote DOOR.SYS:
# over a DOOR.SYS carried over from DOS in upper case, under the name the
# configuration gives it, the door starts and reads the new caller; after a
# failure it does not start, and the status is doorweft's, with one line that
# says what to check and where in the manual, logged through logger (a
# stand-in on PATH here). --help and --version answer only when alone.
# Usage: check-runner.sh RUNNER PROGRAM SOURCE_DIR
set -euo pipefail
runner=$(realpath "$1")
program=$(realpath "$2")
source=$(realpath "$3")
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

# A logger that records its arguments, one call a line.
mkdir "$work/bin"
printf '#!/bin/sh\nprintf "%%s|" "$@" >> "%s"\necho >> "%s"\n' "$work/logged" "$work/logged" > "$work/bin/logger"
chmod +x "$work/bin/logger"
run() {
  rm -f "$work/logged"
  (cd "$node" && PATH=$work/bin:$PATH DOORWEFT=${stand_in:-$program} setsid --wait "$runner" "$@" \
    </dev/null >"$work/out" 2>"$work/err")
}
logged_calls() { if [ -f "$work/logged" ]; then wc -l < "$work/logged"; else echo 0; fi; }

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
  [ "$(logged_calls)" -eq 0 ] || fail "$name: a good conversion is logged: $(cat "$work/logged")"
done

# failure | doorweft's status
rm -f "$node/started" "$node/DORINFO1.DEF"
status=0; run doorweft.cfg ./door DOOR.SYS || status=$?
[ "$status" -eq 53 ] || fail "a missing drop file exits with $status, not 53"
[ ! -e "$node/started" ] || fail "the door started after a failed conversion"
[ "$(wc -l < "$work/err")" -eq 1 ] && grep -q '^doorweft-run: .*status 53' "$work/err" ||
  fail "not one line naming the status on standard error: $(cat "$work/err")"
grep -qF "for doorweft.cfg in $node, so ./door is not started: " "$work/err" ||
  fail "the line names not the configuration, the directory and the door: $(cat "$work/err")"
[ "$(logged_calls)" -eq 1 ] && grep -qxF -- "-t|doorweft|-p|user.err|--|${details:=$(sed 's/^doorweft-run: //' "$work/err")}|" "$work/logged" ||
  fail "the failure is not logged once as doorweft with the line's details: $(cat "$work/logged" 2>/dev/null)"
status=0; DOORWEFT_RUN_LOG=0 run doorweft.cfg ./door DOOR.SYS || status=$?
[ "$status" -eq 53 ] && [ "$(logged_calls)" -eq 0 ] || fail "DOORWEFT_RUN_LOG=0: status $status, logged $(logged_calls) times"

# A board's drop file for node 10 under a name that is no 8.3 name.
cp "$node/DOOR.SYS" "$node/DORINFO10.DEF"
printf 'DORINFO10.DEF\r\nDOOR.SYS\r\n10\r\n' > "$node/doorweft.cfg"
status=0; run doorweft.cfg ./door DOOR.SYS || status=$?
[ "$status" -eq 64 ] && grep -q 'breaks a DOS name rule: see DOS NAMES ON LINUX in man doorweft$' "$work/err" ||
  fail "DORINFO10.DEF: status $status, not 64 with its hint: $(cat "$work/err")"

# status | what the hint must say; each names a section that the page has.
stand_in=$work/stand-in
printf '#!/bin/sh\nexit "$STAND_IN_STATUS"\n' > "$stand_in"
chmod +x "$stand_in"
hints=(
  "53|is missing; does the board write it there?"
  "76|a directory of a path in doorweft.cfg is missing"
  "75|give the entry to the board's user (chown), or let only the board's user write the directory"
  "62|fewer than twelve lines"
  "70|holds a lock on the file"
  "52|a path in doorweft.cfg is empty"
  "61|is full"
  "7|not enough memory"
  "24|nothing for five seconds"
  "64|breaks a DOS name rule"
  "55|reaches the drop file"
  "68|a device is missing"
  "1|report the message above"
  "127|could not be run"
  "137|ended by signal 9"
  "59|see DIAGNOSTICS in man doorweft"
)
for entry in "${hints[@]}"; do
  IFS='|' read -r code text <<< "$entry"
  status=0; STAND_IN_STATUS=$code run doorweft.cfg ./door || status=$?
  line=$(cat "$work/err")
  [ "$status" -eq "$code" ] || fail "$code: exits with $status"
  grep -qF -- "$text" <<< "$line" || fail "$code: the hint does not say '$text': $line"
  [[ $line =~ see\ ([A-Z][A-Z .]*[A-Z])\ in\ man\ (doorweft(-run)?)$ ]] || { fail "$code: the hint names no section: $line"; continue; }
  grep -qE "^\.SH \"?${BASH_REMATCH[1]}\"?$" "$source/man/${BASH_REMATCH[2]}.1" ||
    fail "$code: man ${BASH_REMATCH[2]} has no section ${BASH_REMATCH[1]}"
done
unset stand_in

# Options answer only alone, on standard output, with status 0.
version=$(sed -n 's/^project(doorweft VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
for option in --help --version; do
  status=0; run "$option" || status=$?
  [ "$status" -eq 0 ] && [ -s "$work/out" ] && [ ! -s "$work/err" ] ||
    fail "$option: status $status, output '$(cat "$work/out")', errors '$(cat "$work/err")'"
done
grep -qxF "doorweft-run (doorweft) $version" "$work/out" || fail "--version says '$(cat "$work/out")', not $version"
grep -q "^doorweft ($version)" "$source/debian/changelog" || fail "debian/changelog's version is not $version"
run --help >/dev/null || true
grep -q '^usage: doorweft-run CONFIG DOOR' "$work/out" || fail "--help gives no usage: $(cat "$work/out")"
status=0; run --version ./door || status=$?
[ "$status" -eq 53 ] && ! grep -q 'doorweft-run (doorweft)' "$work/out" ||
  fail "--version before a door is taken as an option: status $status"

status=0; run doorweft.cfg || status=$?
[ "$status" -eq 2 ] || fail "without a door it exits with $status, not 2"

echo "doorweft-run: $failures failures"
[ "$failures" -eq 0 ]
