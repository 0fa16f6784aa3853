#!/usr/bin/env bash
# Times the grid and HTML views (and CSV beside them) on files whose declared
# grid is far larger than what they hold: one label at IV32768 with every
# column 254 wide (84 bytes), and the same sheet 255 times (16 KB).  Prints
# seconds, bytes written and peak memory.  Usage: bench/views.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target sc5view sc5make >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sheet='sheet\ndefaults 254 1 0\nrow 32768\nIV label "x"\n'
{ echo "file 32768 256"; printf "$sheet"; } >"$work/far.txt"
{ echo "file 32768 256"; for _ in $(seq 255); do printf "$sheet"; done; } >"$work/far255.txt"
build/sc5make "$work/far.txt" "$work/far.sc5"
build/sc5make "$work/far255.txt" "$work/far255.sc5"

printf "%-12s %8s %6s %10s %14s %8s\n" file bytes format seconds "bytes written" "peak MB"
for file in far far255; do
  for format in grid html csv; do
    /usr/bin/time -f "%e %M" -o "$work/time" build/sc5view -q -t "$format" "$work/$file.sc5" \
      >"$work/out" 2>/dev/null
    read -r seconds kb <"$work/time"
    printf "%-12s %8d %6s %10s %14d %8.1f\n" "$file.sc5" "$(stat -c %s "$work/$file.sc5")" "$format" \
      "$seconds" "$(stat -c %s "$work/out")" "$(awk -v k="$kb" 'BEGIN{print k/1024}')"
  done
done
