#!/usr/bin/env bash
# Converts every example node as a board would: a scratch copy of the node
# directory, doorweft started in it through doorweft-run as the board's door
# command, and the DOOR.SYS it wrote printed with its line ends shown and
# compared with DOOR.SYS.expected.
#
# Usage: run.sh [path/to/doorweft]      (default: doorweft on PATH)
# doorweft-run is taken from beside the program, else from PATH.
# Exits with 1 when a node's DOOR.SYS is missing or differs from the expected.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$(command -v doorweft || true)}
if [ -z "$program" ] || [ ! -x "$program" ]; then
  echo "run.sh: no doorweft program (give its path as the argument)" >&2
  exit 2
fi
program=$(realpath "$program")
runner=$(dirname "$program")/doorweft-run
[ -x "$runner" ] || runner=$(command -v doorweft-run || true)
if [ -z "$runner" ]; then
  echo "run.sh: no doorweft-run beside $program or on PATH" >&2
  exit 2
fi

# node directory | drop file the board writes there | what it shows
nodes=(
  "node1|DORINFO1.DEF|a remote caller; the board writes CR LF line ends"
  "node2|dorinfo2.def|a remote caller at 115200; the board writes LF line ends"
  "local|DORINFO1.DEF|the sysop logged on at the console (port COM0)"
)

# Short DOS-friendly components: every directory above the node directory is
# part of each name doorweft resolves.
scratch=$(mktemp -d /tmp/doorweft.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# Without a controlling terminal doorweft draws on nothing but its standard
# output, so the caller's screen lands in a file and the terminal stays as it is.
detached() {
  if command -v setsid >/dev/null; then setsid --wait "$@"; else "$@"; fi
}

# One line of the file per line, its line end shown: <CR><LF>, <LF> or nothing.
show_lines() {
  local line
  while IFS= read -r line; do
    if [[ $line == *$'\r' ]]; then printf '%s<CR><LF>\n' "${line%$'\r'}"; else printf '%s<LF>\n' "$line"; fi
  done < "$1"
  [ -z "$line" ] || printf '%s\n' "$line"
}

status=0
columns=()
verdicts=()
for entry in "${nodes[@]}"; do
  IFS='|' read -r node drop_file description <<< "$entry"
  cp -R "$here/$node" "$scratch/$node"
  screen=$scratch/$node.screen
  (cd "$scratch/$node" &&
    DOORWEFT=$program detached "$runner" doorweft.cfg true </dev/null >"$screen" 2>&1) || true
  messages=$(tr -d '\a\r' < "$screen" | grep -e '^\*\*\*' -e '^doorweft-run' || true)
  printf '%-6s %s\n       message: %s\n' "$node" "$description" "${messages:-none}"

  # Created under the name line 2 of the configuration file gives it.
  door_sys=$scratch/$node/$(sed -n '2{s/\r$//;p;}' "$scratch/$node/doorweft.cfg")
  columns+=("$scratch/$node.shown")
  if [ ! -f "$door_sys" ]; then
    echo "(no DOOR.SYS)" > "$scratch/$node.shown"
    verdicts+=("$node: no DOOR.SYS")
    status=1
    continue
  fi
  show_lines "$door_sys" > "$scratch/$node.shown"
  if cmp -s "$door_sys" "$here/$node/DOOR.SYS.expected"; then
    verdicts+=("$node: the same bytes as $node/DOOR.SYS.expected")
  else
    verdicts+=("$node: DIFFERS from $node/DOOR.SYS.expected")
    status=1
  fi
done

echo
echo "The DOOR.SYS of each node, side by side (<CR><LF> is the line end written):"
# Fields joined by the byte 0x1F, which no drop file line holds in practice.
{
  printf 'line'; for entry in "${nodes[@]}"; do printf '\037%s' "${entry%%|*}"; done; echo
  paste -d $'\037' "${columns[@]}" | awk '{ print NR "\037" $0 }'
} | awk -F '\037' '{ printf "%4s ", $1; for (i = 2; i <= NF; i++) printf " %-22s", $i; print "" }' |
  sed 's/ *$//'
echo
printf '%s\n' "${verdicts[@]}"
exit "$status"
