#!/bin/sh
# A board's door command: converts the drop file, then starts the door, but
# only when DOOR.SYS was really written. doorweft exits with 0 whatever
# happened, so its status says nothing; DOOR.SYS does.
#
# Usage: doorwrap.sh CONFIG DROP_FILE DOOR_SYS [DOOR_COMMAND [ARGUMENT...]]
#   CONFIG     the configuration file, handed to doorweft
#   DROP_FILE  the Linux name of the DORINFOx.DEF file that CONFIG names
#   DOOR_SYS   the Linux name of the DOOR.SYS file that CONFIG names (a file
#              doorweft creates gets a lower-case name: door.sys)
# DOORWEFT, when set, names the program; otherwise doorweft is found on PATH.
# Exits with 1 when DOOR.SYS is missing or incomplete; the message doorweft
# showed says why.
set -u

if [ $# -lt 3 ]; then
  echo "usage: doorwrap.sh CONFIG DROP_FILE DOOR_SYS [DOOR_COMMAND [ARGUMENT...]]" >&2
  exit 2
fi
config=$1
drop_file=$2
door_sys=$3
shift 3

# A DOOR.SYS left from an earlier call must not pass for this call's.
rm -f -- "$door_sys"
"${DOORWEFT:-doorweft}" "$config"

cr=$(printf '\r')
written() {
  # Not older than the drop file: on a file system with coarse time stamps
  # both may carry the same second.
  [ -f "$door_sys" ] && [ ! "$drop_file" -nt "$door_sys" ] || return 1
  # 31 lines, every one ended by CR LF, nothing after the last.
  [ "$(wc -l < "$door_sys")" -eq 31 ] &&
    [ "$(grep -c '' "$door_sys")" -eq 31 ] &&
    [ "$(grep -c "$cr\$" "$door_sys")" -eq 31 ]
}

if ! written; then
  echo "doorwrap.sh: $door_sys was not written; the message above says why" >&2
  exit 1
fi
[ $# -eq 0 ] && exit 0
exec "$@"
