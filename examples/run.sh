#!/usr/bin/env bash
# Converts every example node as a board would: a scratch copy of the node
# directory, doorweft started in it through doorwrap.sh, and the DOOR.SYS it
# wrote printed with its line ends shown and compared with DOOR.SYS.expected.
#
# Usage: run.sh [path/to/doorweft]      (default: doorweft on PATH)
# Exits with 1 when a node's DOOR.SYS is missing or differs from the expected.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$(command -v doorweft || true)}
if [ -z "$program" ] || [ ! -x "$program" ]; then
  echo "run.sh: no doorweft program (give its path as the argument)" >&2
  exit 2
fi
program=$(realpath "$program")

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

show_lines() {
  local number=0 line
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    if [[ $line == *$'\r' ]]; then
      printf '  %2d  %s<CR><LF>\n' "$number" "${line%$'\r'}"
    else
      printf '  %2d  %s<LF>\n' "$number" "$line"
    fi
  done < "$1"
}

status=0
for entry in "${nodes[@]}"; do
  IFS='|' read -r node drop_file description <<< "$entry"
  cp -R "$here/$node" "$scratch/$node"
  echo "== $node: $description"
  screen=$scratch/$node.screen
  if (cd "$scratch/$node" &&
      DOORWEFT=$program detached "$here/doorwrap.sh" doorweft.cfg "$drop_file" door.sys \
        </dev/null >"$screen" 2>&1); then
    converted=yes
  else
    converted=no
  fi
  messages=$(tr -d '\a\r' < "$screen" | grep -e '^\*\*\*' -e '^doorwrap' || true)
  echo "  message: ${messages:-none}"
  if [ "$converted" = no ]; then
    status=1
    continue
  fi
  show_lines "$scratch/$node/door.sys"
  if cmp -s "$scratch/$node/door.sys" "$here/$node/DOOR.SYS.expected"; then
    echo "  31 lines, each ended by CR LF: the same bytes as $node/DOOR.SYS.expected"
  else
    echo "  differs from $node/DOOR.SYS.expected:"
    diff <(show_lines "$here/$node/DOOR.SYS.expected") \
         <(show_lines "$scratch/$node/door.sys") || true
    status=1
  fi
done
exit "$status"
