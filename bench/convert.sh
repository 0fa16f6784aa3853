#!/usr/bin/env bash
# Times `sc5view -t csv` (as shown on one thread and on the default threads,
# and --raw), and -t json, against the floor program over the
# same generated files in one run, and prints cells per second, the ratio
# to the floor and the peak memory of each, so that figures can be compared
# from run to run on a noisy machine.  Usage: bench/convert.sh [SIZES...]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target sc5view generate floor_csv >/dev/null
if [ $# -gt 0 ]; then sizes=("$@"); else sizes=(100000 1000000 8000000); fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# seconds and peak kilobytes of a command, output discarded
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err"; exit 1; }
  cat "$work/time"
}

printf "%10s %8s %12s %12s %12s %7s %12s %7s %12s %9s %9s\n" cells MB "floor c/s" "csv 1t c/s" \
  "csv c/s" ratio "raw c/s" ratio "json c/s" "csv MB" "json MB"
for cells in "${sizes[@]}"; do
  file="$work/ledger-$cells.sc5"
  build/bench/generate dense "$cells" "$file"
  stored=$(build/bench/floor_csv "$file" 2>&1 >/dev/null | awk '{print $1}')
  best() {  # the fastest of three runs: the least disturbed by the machine
    local fastest="" peak=0
    for _ in 1 2 3; do
      read -r seconds kb < <(measure "$@")
      if [ -z "$fastest" ] || awk "BEGIN{exit !($seconds < $fastest)}"; then fastest=$seconds; fi
      peak=$kb
    done
    echo "$fastest $peak"
  }
  read -r floor_s _ < <(best build/bench/floor_csv "$file")
  read -r one_s _ < <(best build/sc5view -q -t csv --threads 1 "$file")
  read -r csv_s csv_kb < <(best build/sc5view -q -t csv "$file")
  read -r raw_s _ < <(best build/sc5view -q -t csv --raw "$file")
  read -r json_s json_kb < <(best build/sc5view -q -t json "$file")
  awk -v c="$stored" -v f="$floor_s" -v o="$one_s" -v s="$csv_s" -v r="$raw_s" -v j="$json_s" -v ck="$csv_kb" -v jk="$json_kb" \
      -v mb="$(stat -c %s "$file")" -v n="$cells" 'BEGIN {
    f = (f > 0 ? f : 0.01); o = (o > 0 ? o : 0.01); s = (s > 0 ? s : 0.01); r = (r > 0 ? r : 0.01)
    j = (j > 0 ? j : 0.01)
    printf "%10d %8.1f %12.0f %12.0f %12.0f %7.2f %12.0f %7.2f %12.0f %9.1f %9.1f\n", n, mb / 1e6, c / f, c / o,
           c / s, f / s, c / r, f / r, c / j, ck / 1024, jk / 1024
  }'
done
