#!/usr/bin/env bash
# A whole conversion against `cat` of the same input files, timed by the
# paired runner (bench/paired.c) in two kinds of node directory: short and
# lower case, and mixed case inside a parent of 10,000 entries. For each,
# with DOOR.SYS present from the run before and absent (removed before each
# run, as a board may do), the median of the per-pair ratios; then the peak
# resident memory (GNU time), the system calls per run of both (strace), the
# write(2) calls that reach DOOR.SYS, and the machine's load.
# Usage: [TMPDIR=dir] bench/conversion.sh [path/to/doorweft] [pairs]   (needs cc, strace, GNU time)
set -euo pipefail
binary=$(realpath "${1:-build/doorweft}")
pairs=${2:-500}
here=$(cd "$(dirname "$0")" && pwd)
# The node directories go under TMPDIR, so that another file system can be measured.
until printf -v work '%s/dwb%05d' "${TMPDIR:-/tmp}" "$RANDOM" && mkdir -m 700 "$work" 2>/dev/null; do :; done
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/paired" "$here/paired.c"

node() {
  mkdir -p "$1"
  printf 'DORINFO1.DEF\r\nDOOR.SYS\r\n2\r\n' > "$1/doorweft.cfg"
  printf '%s\r\n' "QUORVEX BBS" SYSOP NAME COM2 "9600 BAUD,N,8,1" 0 Jane Smith Springfield 1 50 30 > "$1/DORINFO1.DEF"
}
node "$work/node7"
mkdir "$work/Board"
(cd "$work/Board" && seq -f 'Entry%05g' 10000 | xargs touch)
node "$work/Board/Node7"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for dir in "$work/node7" "$work/Board/Node7"; do
  cd "$dir"
  "$binary" doorweft.cfg > /dev/null
  present=$(setsid --wait "$work/paired" -n "$pairs" -- "$binary" doorweft.cfg -- cat doorweft.cfg DORINFO1.DEF)
  absent=$(setsid --wait "$work/paired" -n "$pairs" -r DOOR.SYS -- "$binary" doorweft.cfg -- cat doorweft.cfg DORINFO1.DEF)
  echo "${dir#"$work"/}: DOOR.SYS present: $present"
  echo "${dir#"$work"/}: DOOR.SYS absent:  $absent"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

cd "$work/Board/Node7"
peak=$(command time -f %M "$binary" doorweft.cfg 2>&1 >/dev/null | tail -1)
echo "peak resident memory: ${peak} KiB"
strace -f -c -o calls.txt "$binary" doorweft.cfg > /dev/null
strace -f -c -o cat-calls.txt cat doorweft.cfg DORINFO1.DEF > /dev/null
ours_calls=$(awk '$NF == "total" { print $4 }' calls.txt)
cat_calls=$(awk '$NF == "total" { print $4 }' cat-calls.txt)
awk -v a="$ours_calls" -v b="$cat_calls" 'BEGIN {
  printf "system calls per run: doorweft %d, cat %d, ratio %.2f\n", a, b, a / b }'
strace -f -e trace=openat,write -o trace.txt "$binary" doorweft.cfg > /dev/null
fd=$(awk '/DOOR\.SYS/ && /O_WRONLY/ { sub(/.*= /, ""); fd = $0 } END { print fd }' trace.txt)
writes=$(awk -v fd="$fd" '$0 ~ "write\\(" fd "," { n++ } END { print n + 0 }' trace.txt)
echo "write(2) calls to DOOR.SYS ($(wc -c < DOOR.SYS) bytes): $writes"
