#!/usr/bin/env bash
# The Python package from its own source tree, offline, with Debian's build
# tools: an sdist made by python3-build, a wheel made by pip from that sdist
# alone (outside the checkout), that wheel installed and reading a file, and
# pip install of the python/ folder as a checkout has it.  Without a network
# where the machine lets a process leave it (unshare), and never an index.
#   python_dist.sh ROOT MODULE
set -euo pipefail
root=$(cd "$1" && pwd)
module=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
offline=()
if unshare -rn true 2>/dev/null; then offline=(unshare -rn); fi
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1

# A checkout's folders the package builds on; pip writes in place.
mkdir "$work/checkout"
cp -r "$root/include" "$root/host" "$root/convert" "$root/python" "$work/checkout/"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
py="$work/venv/bin/python"

listed() { (cd "$work/checkout" && find . -print | sort); }
before=$(listed)
"${offline[@]}" "$py" -m build --sdist --no-isolation --outdir "$work/dist" "$work/checkout/python" >/dev/null
# Made from a copy: nothing is written into the checkout.
after=$(listed)
[ "$before" = "$after" ] || { echo "python_dist: the sdist wrote into the checkout:"; diff <(echo "$before") <(echo "$after") | head; exit 1; }
sdist=$(ls "$work/dist"/sc5filter-*.tar.gz)
listing=$(tar tzf "$sdist")
for needed in native/include/sc5filter.h native/host/reader.cpp native/convert/plan.cpp src/reading.h setup.py; do
  grep -q "/$needed\$" <<<"$listing" || { echo "python_dist: the sdist lacks $needed"; exit 1; }
done

# The sdist alone, far from the checkout.
mkdir "$work/elsewhere"
cp "$sdist" "$work/elsewhere/"
(cd "$work/elsewhere" && "${offline[@]}" "$py" -m pip wheel -q --no-deps --no-build-isolation \
  -w wheels "$(basename "$sdist")")
# Into the venv even where Debian's python3-sc5filter, whose metadata pip
# sees through the system's site-packages, is installed.
"$py" -m pip install -q --no-deps --ignore-installed "$work/elsewhere"/wheels/sc5filter-*.whl
(cd "$work/elsewhere" && SC5FILTER_MODULE="$module" "$py" -c "
import sc5filter
frame = sc5filter.read_sheet('$root/examples/budget.sc5')
assert frame.shape == (12, 5), frame.shape
assert sc5filter.__file__.startswith('$work/venv/'), sc5filter.__file__
print('python_dist: the wheel built from the sdist reads', frame.shape)")
# Made by default, it needs zlib alone: ISA-L, where it is installed, is
# loaded at run time, and the workbooks are those of the CMake build; where
# libisal cannot be loaded (hidden here in a mount namespace of its own),
# the wheel imports and deflates with zlib, and says so.
extension=$("$py" -c "import sc5filter._sc5filter as c; print(c.__file__)")
if ldd "$extension" | grep -q libisal; then echo "python_dist: the default wheel needs libisal"; exit 1; fi
linked() { "$py" -c "import sc5filter._sc5filter as c; print(','.join(c.LINKED))"; }
xlsx() {
  "$py" -c "
import sys, sc5filter._sc5filter as c
ok, said, cells = c.convert(sys.argv[1], sys.argv[2], 'xlsx', sys.argv[3], {})
assert ok, said" "$root/examples/budget.sc5" "$1" "$module"
}
isal=$(/usr/bin/python3 -c "import ctypes.util; print(ctypes.util.find_library('isal') or '')")
if [ -n "$isal" ]; then
  [ "$(cd "$work" && linked)" = zlib,isal ] || { echo "python_dist: the wheel did not load ISA-L"; exit 1; }
  mkdir "$work/wheel-xlsx" "$work/cmake-xlsx"
  (cd "$work" && xlsx "$work/wheel-xlsx")
  PYTHONPATH="$(dirname "$module")/python" /usr/bin/python3 -c "
import sc5filter._sc5filter as c
ok, said, cells = c.convert('$root/examples/budget.sc5', '$work/cmake-xlsx', 'xlsx', '$module', {})
assert ok and c.LINKED == ('zlib', 'isal'), (said, c.LINKED)"
  cmp "$work/wheel-xlsx/budget.xlsx" "$work/cmake-xlsx/budget.xlsx" ||
    { echo "python_dist: the wheel's workbook is not the CMake build's"; exit 1; }
  echo "python_dist: the wheel loads ISA-L at run time; its workbook is the CMake build's"
  library=$(/usr/bin/python3 -c "import ctypes, ctypes.util; print(ctypes.CDLL(ctypes.util.find_library('isal'))._name)")
  path=$(ldconfig -p | sed -n "s|.*$library (libc6,x86-64) => ||p" | head -1)
  if [ -n "$path" ] && unshare -rm true 2>/dev/null; then
    mkdir "$work/zlib-xlsx"
    export -f linked xlsx
    said=$(cd "$work" && py="$py" root="$root" module="$module" unshare -rm bash -c \
             "mount --bind /dev/null '$path' && linked && xlsx '$work/zlib-xlsx'")
    [ "$said" = zlib ] || { echo "python_dist: without libisal the wheel says $said"; exit 1; }
    /usr/bin/python3 -c "import sys, zipfile; assert zipfile.ZipFile(sys.argv[1]).testzip() is None" \
      "$work/zlib-xlsx/budget.xlsx" || { echo "python_dist: the zlib workbook is broken"; exit 1; }
    echo "python_dist: without libisal the wheel imports and deflates with zlib"
  fi
else
  [ "$(cd "$work" && linked)" = zlib ] || { echo "python_dist: the wheel does not say zlib alone"; exit 1; }
fi
# Its console command.
version=$(sed -n 's/^#define SC5FILTER_VERSION_STRING "\(.*\)"$/\1/p' "$root/include/sc5filter.h")
[ "$("$work/venv/bin/sc5filter-batch" --version)" = "sc5filter-batch $version" ] ||
  { echo "python_dist: the wheel's sc5filter-batch is not at $version"; exit 1; }

# pip install of the checkout's python/ folder, into a venv of its own.
/usr/bin/python3 -m venv --system-site-packages "$work/venv2"
"${offline[@]}" "$work/venv2/bin/pip" install -q --no-build-isolation --no-deps --ignore-installed "$work/checkout/python"
(cd "$work" && SC5FILTER_MODULE="$module" venv2/bin/python -c "
import sc5filter
print('python_dist: pip install of python/ reads', sc5filter.read_sheet('$root/examples/budget.sc5').shape)")
