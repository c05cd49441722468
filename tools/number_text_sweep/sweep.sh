#!/bin/bash
# Reviews a seeded fault in src/numbers/number_text.cpp over every finite
# positive binary32 (the sign is taken off before the digits are made):
#   tools/number_text_sweep/sweep.sh LINE SED-SUBSTITUTION
# e.g. sweep.sh 23 's/= 922;/= 923;/'. Builds against build/libdoorweft_core.a
# (make build first); a few minutes on 16 cores. Exits 0 when no value differs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
line=$1
substitution=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rename='s/^ByteString number_text(/ByteString number_text_changed(/; s/return number_text(static_cast/return number_text_changed(static_cast/'
sed -e "${line}${substitution}" "$root/src/numbers/number_text.cpp" | sed -e "$rename" >"$work/changed.cpp"
if cmp -s <(sed -e "$rename" "$root/src/numbers/number_text.cpp") "$work/changed.cpp"; then
  echo "the substitution changes nothing on line $line" >&2
  exit 2
fi
${CXX:-g++} -std=c++20 -O2 -I"$root/src" "$here/sweep.cpp" "$work/changed.cpp" "$root/build/libdoorweft_core.a" \
  -o "$work/sweep"
parts=$(nproc)
pids=()
last=$((0x7F7FFFFF))
step=$(((last + parts - 1) / parts))
for ((k = 0; k < parts; ++k)); do
  first=$((k * step + 1))
  end=$(((k + 1) * step))
  ((end > last)) && end=$last
  "$work/sweep" "$first" "$end" >"$work/part$k" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for ((k = 0; k < parts; ++k)); do grep -v '^0 differ$' "$work/part$k" || true; done
[ $status -eq 0 ] && echo "no finite binary32 gives another text"
exit $status
