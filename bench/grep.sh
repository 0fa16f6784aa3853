#!/usr/bin/env bash
# Builds what bench/grep.py measures and runs it: sc5view grep over 1000
# generated files against converting them to CSV and running ripgrep over
# the copies.  Usage: bench/grep.sh [grep.py options]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target sc5view generate >/dev/null
exec python3 bench/grep.py build "$@"
