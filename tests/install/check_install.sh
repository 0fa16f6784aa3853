#!/usr/bin/env bash
# Installs into a scratch prefix, builds an embedder's program against the
# CMake package, and checks the pkg-config file, the installed layout and
# (second argument ON) the hardening of what it installed.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in include/sc5filter.h lib/sc5filter/libsc5filter.so bin/sc5view share/man/man1/sc5view.1 \
         share/mime/packages/sc5filter.xml share/applications/sc5view.desktop share/sc5filter/sc5filter.magic \
         share/bash-completion/completions/sc5view share/zsh/vendor-completions/_sc5view \
         lib/cmake/sc5filter/sc5filterConfig.cmake lib/pkgconfig/sc5filter.pc; do
  test -e "$prefix/$f" || { echo "missing $f"; exit 1; }
done
grep -qx "moduledir=\${prefix}/lib/sc5filter" "$prefix/lib/pkgconfig/sc5filter.pc"
# pkg-config sends consumers to the module where this prefix holds it.
moduledir=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --variable=moduledir sc5filter)
test -e "$moduledir/libsc5filter.so" || { echo "pkg-config's moduledir has no module: $moduledir"; exit 1; }
# Installed programs and the module are hardened and carry no RPATH.
if [ "${2:-ON}" = ON ]; then
  python3 "$(dirname "$0")/../tree/hardening.py" --cc cc "$prefix/lib/sc5filter/libsc5filter.so"
  python3 "$(dirname "$0")/../tree/hardening.py" --fortified --cc cc "$prefix/bin/sc5view"
fi
cmake -S "$(dirname "$0")" -B "$prefix/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/consumer" >/dev/null
"$prefix/consumer/consumer"
# The installed viewer finds the installed module from its own directory.
"$prefix/bin/sc5view" --info | grep -q "module: $prefix/lib/sc5filter/libsc5filter.so"
