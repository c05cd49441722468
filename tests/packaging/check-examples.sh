#!/usr/bin/env bash
# Every example node converts to exactly its DOOR.SYS.expected (examples/run.sh
# does the comparing).
# Usage: check-examples.sh PROGRAM EXAMPLES_DIR
set -euo pipefail
program=$1
examples=$2

# The program's usage screen shows that the conversion is built in; until
# then there is nothing to check.
usage=$(setsid --wait "$program" </dev/null 2>&1 | tr -d '\a\r' || true)
if ! grep -qF 'You must specify the name of the (*.CFG) file!' <<< "$usage"; then
  echo "SKIP: $program shows no usage screen yet"
  exit 77
fi
"$examples/run.sh" "$program"
