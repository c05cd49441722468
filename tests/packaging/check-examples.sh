#!/usr/bin/env bash
# Every example node converts to exactly its DOOR.SYS.expected (examples/run.sh
# does the comparing).
# Usage: check-examples.sh PROGRAM EXAMPLES_DIR
set -euo pipefail
program=$1
examples=$2

"$examples/run.sh" "$program"
