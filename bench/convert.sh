#!/usr/bin/env bash
# Builds the programs bench/convert.py measures and runs it: sc5view's
# conversions against the floor, the bare read loop and the module alone,
# side by side, as ratios.  Usage: bench/convert.sh [convert.py options]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target sc5view generate floor_csv bare_read module_bench >/dev/null
exec python3 bench/convert.py build "$@"
