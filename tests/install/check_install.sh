#!/usr/bin/env bash
# Installs into a scratch prefix, builds an embedder's program against the
# CMake package, and checks the pkg-config file, the installed layout and
# (second argument ON) the hardening of what it installed.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
# The build's library directory: lib, or lib/<triplet> in a Debian build.
lib=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
for f in include/sc5filter.h $lib/sc5filter/libsc5filter.so bin/sc5view share/man/man1/sc5view.1 \
         share/mime/packages/sc5filter.xml share/applications/sc5view.desktop share/sc5filter/sc5filter.magic \
         share/bash-completion/completions/sc5view share/zsh/vendor-completions/_sc5view \
         $lib/cmake/sc5filter/sc5filterConfig.cmake $lib/pkgconfig/sc5filter.pc; do
  test -e "$prefix/$f" || { echo "missing $f"; exit 1; }
done
# pkg-config sends consumers to the module where this prefix holds it, by
# plain paths (no "..", nothing doubled), and names the project's home.
pc() { PKG_CONFIG_PATH="$prefix/$lib/pkgconfig" pkg-config "$@" sc5filter; }
[ "$(pc --variable=moduledir)" = "$prefix/$lib/sc5filter" ] ||
  { echo "pkg-config's moduledir: $(pc --variable=moduledir)"; exit 1; }
[ "$(pc --variable=includedir)" = "$prefix/include" ] ||
  { echo "pkg-config's includedir: $(pc --variable=includedir)"; exit 1; }
[ "$(pc --modversion)" = "$(sed -n 's/^#define SC5FILTER_VERSION_STRING "\(.*\)"$/\1/p' "$prefix/include/sc5filter.h")" ] ||
  { echo "pkg-config's version: $(pc --modversion)"; exit 1; }
grep -q '^URL: https://' "$prefix/$lib/pkgconfig/sc5filter.pc" || { echo "the .pc has no URL"; exit 1; }
# Installed programs and the module are hardened and carry no RPATH.
if [ "${2:-ON}" = ON ]; then
  python3 "$(dirname "$0")/../tree/hardening.py" --cc cc "$prefix/$lib/sc5filter/libsc5filter.so"
  python3 "$(dirname "$0")/../tree/hardening.py" --fortified --cc cc "$prefix/bin/sc5view"
fi
# The Python package, where it was built, with its distribution metadata
# (importlib.metadata, pip list) and its console command.
site=$(find "$prefix" -type d -name dist-packages -print -quit)
if [ -n "$site" ] && [ -d "$site/sc5filter" ]; then
  test -e "$prefix/share/man/man1/sc5filter-batch.1" || { echo "missing share/man/man1/sc5filter-batch.1"; exit 1; }
  version=$(sed -n 's/^#define SC5FILTER_VERSION_STRING "\(.*\)"$/\1/p' "$prefix/include/sc5filter.h")
  [ "$(cd / && PYTHONPATH="$site" /usr/bin/python3 -c 'import importlib.metadata as m; print(m.version("sc5filter"))')" = "$version" ] ||
    { echo "importlib.metadata does not know the installed package"; exit 1; }
  [ "$(cd / && PYTHONPATH="$site" "$prefix/bin/sc5filter-batch" --version)" = "sc5filter-batch $version" ] ||
    { echo "sc5filter-batch --version: not $version"; exit 1; }
  if /usr/bin/python3 -m pip --version >/dev/null 2>&1; then
    (cd / && PYTHONPATH="$site" /usr/bin/python3 -m pip list 2>/dev/null) | grep -E "^sc5filter +$version\$" >/dev/null ||
      { echo "pip list does not show the installed package"; exit 1; }
  fi
fi
cmake -S "$(dirname "$0")" -B "$prefix/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/consumer" >/dev/null
"$prefix/consumer/consumer" | grep -qx "loaded $prefix/$lib/sc5filter/libsc5filter.so"
# A consumer with pointers of another size does not take this package (its
# module would not load), where the compiler can build one (-m32, -m64).
other=-m32
[ "$(getconf LONG_BIT)" = 32 ] && other=-m64
if echo 'int main(void) { return 0; }' | cc "$other" -x c - -o "$prefix/other" 2>/dev/null; then
  # Sent to it directly (under lib/<triplet> it would not even look there).
  if cmake -S "$(dirname "$0")" -B "$prefix/consumer-other" -Dsc5filter_DIR="$prefix/$lib/cmake/sc5filter" \
       -DCMAKE_C_FLAGS="$other" >"$prefix/other.log" 2>&1; then
    echo "a $other consumer accepted the package"; exit 1
  fi
  grep -q "sc5filterConfig.cmake, version: .*bit)" "$prefix/other.log" || { cat "$prefix/other.log"; exit 1; }
fi
# The installed viewer finds the installed module from its own directory
# (../lib/sc5filter; a Debian build's lib/<triplet> it finds by its
# absolute install path only).
if [ "$lib" = lib ]; then
  "$prefix/bin/sc5view" --info | grep -q "module: $prefix/lib/sc5filter/libsc5filter.so"
fi
