#!/usr/bin/env bash
# A whole conversion against `cat` of the same input files, in one paired
# hyperfine run: ratio of medians, peak resident memory, system calls per run,
# and the write(2) calls that reach DOOR.SYS.
# Usage: bench/conversion.sh [path/to/doorweft]   (needs hyperfine, strace, GNU time)
set -euo pipefail
binary=$(realpath "${1:-build/doorweft}")
# A node directory as a sysop would name it, short and in lower case, so that
# each DOS name component is found by its lower-case spelling. A mixed-case
# or long one (as mktemp makes) costs a listing of its parent on every run.
until printf -v work '/tmp/dwb%05d' "$RANDOM" && mkdir -m 700 "$work" 2>/dev/null; do :; done
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'DORINFO1.DEF\r\nDOOR.SYS\r\n2\r\n' > doorweft.cfg
printf '%s\r\n' "QUORVEX BBS" SYSOP NAME COM2 "9600 BAUD,N,8,1" 0 Jane Smith Springfield 1 50 30 > DORINFO1.DEF

hyperfine -N --warmup 20 --runs 500 --export-csv times.csv \
  "$binary doorweft.cfg" "cat doorweft.cfg DORINFO1.DEF" > /dev/null
median() { awk -F, -v row="$1" 'NR == row + 1 { print $4 }' times.csv; }
ours=$(median 1)
theirs=$(median 2)
awk -v a="$ours" -v b="$theirs" 'BEGIN {
  printf "median wall time: doorweft %.1f us, cat %.1f us, ratio %.2f\n", a * 1e6, b * 1e6, a / b }'

peak=$(command time -f %M "$binary" doorweft.cfg 2>&1 >/dev/null | tail -1)
echo "peak resident memory: ${peak} KiB"

strace -f -c -o calls.txt "$binary" doorweft.cfg > /dev/null
strace -f -c -o cat-calls.txt cat doorweft.cfg DORINFO1.DEF > /dev/null
ours_calls=$(awk '$NF == "total" { print $4 }' calls.txt)
cat_calls=$(awk '$NF == "total" { print $4 }' cat-calls.txt)
awk -v a="$ours_calls" -v b="$cat_calls" 'BEGIN {
  printf "system calls per run: doorweft %d, cat %d, ratio %.2f\n", a, b, a / b }'
strace -f -e trace=openat,write -o trace.txt "$binary" doorweft.cfg > /dev/null
fd=$(awk '/door\.sys/ && /O_WRONLY/ { sub(/.*= /, ""); fd = $0 } END { print fd }' trace.txt)
writes=$(awk -v fd="$fd" '$0 ~ "write\\(" fd "," { n++ } END { print n + 0 }' trace.txt)
echo "write(2) calls to DOOR.SYS ($(wc -c < door.sys) bytes): $writes"
