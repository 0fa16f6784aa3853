#!/usr/bin/env bash
# The public header compiles, with every warning an error, as each standard
# of C from C89 and of C++ from C++98 that a host may be written in.
#   check_standards.sh CC CXX INCLUDE_DIR SOURCE [FLAG...]  (-m32 for the 32-bit layout)
set -euo pipefail
cc=$1
cxx=$2
include=$3
source=$4
shift 4
warnings=(-pedantic-errors -Wall -Wextra -Werror "$@")
failed=0
for std in c89 c99 c11 c17; do
  "$cc" -std="$std" "${warnings[@]}" -I"$include" -c "$source" -o /dev/null || { echo "$std: failed"; failed=1; }
done
for std in c++98 c++11 c++14 c++17 c++20; do
  "$cxx" -x c++ -std="$std" "${warnings[@]}" -I"$include" -c "$source" -o /dev/null ||
    { echo "$std: failed"; failed=1; }
done
[ "$failed" = 0 ] && echo "sc5filter.h compiles as C89, C99, C11, C17 and C++98, C++11, C++14, C++17, C++20"
exit "$failed"
