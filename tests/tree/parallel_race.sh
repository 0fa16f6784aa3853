#!/usr/bin/env bash
# sc5view converting many files at once (-j 8) in every format, and one
# large file on four threads in every pipelined format, in a
# ThreadSanitizer build: any data race stops it with exit 66.
# Usage: parallel_race.sh SC5VIEW EXAMPLES [GENERATE]
set -euo pipefail
viewer=$1
examples=$2
generate=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/in"
for copy in 1 2 3 4 5 6 7 8; do
  for example in "$examples"/*.sc5; do
    cp "$example" "$scratch/in/$(basename "${example%.sc5}")$copy.sc5"
  done
done
for format in grid csv tsv json html xlsx ods; do
  rm -rf "$scratch/out"
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$viewer" -q -j 8 -t "$format" -o "$scratch/out/" "$scratch"/in/*.sc5
done
echo "no data race in -j 8 conversions to every format"
if [ -n "$generate" ]; then
  "$generate" dense 60000 "$scratch/large.sc5"
  for format in csv tsv json jsonl html xlsx ods; do
    rm -rf "$scratch/out"
    TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$viewer" -q --threads 4 -t "$format" -o "$scratch/out/" "$scratch/large.sc5"
  done
  # Enough cells for several HTML pages (each page left behind synced
  # beside the writing), and HTML written directly (its rows spilled).
  "$generate" dense 250000 "$scratch/pages.sc5"
  rm -rf "$scratch/out"
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$viewer" -q --threads 4 -t html -o "$scratch/out/" "$scratch/pages.sc5"
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$viewer" -q --threads 4 -t html -o /dev/null "$scratch/pages.sc5"
  echo "no data race in four-thread conversions of one file"
fi
