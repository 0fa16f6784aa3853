#!/usr/bin/env bash
# The module's ABI against the dump of the last release: abi-dumper reads the
# built module's exported routines and the types they reach from its debug
# information, limited to what sc5filter.h declares, and
# abi-compliance-checker compares both dumps.  Any binary or source
# incompatibility fails, and so do its warnings (-strict: a field or
# parameter whose type is renamed, say, still builds but breaks hosts' code).
#   check_abi.sh MODULE INCLUDE_DIR BASELINE_DUMP   compare
#   check_abi.sh MODULE INCLUDE_DIR -o NEW_DUMP     write the dump (a release's baseline)
set -euo pipefail
for tool in abi-dumper abi-compliance-checker; do
  command -v "$tool" >/dev/null || { echo "check_abi.sh: $tool is not installed"; exit 1; }
done
module=$(realpath "$1")
include=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
version=$(sed -n 's/^#define SC5FILTER_VERSION_STRING "\(.*\)"$/\1/p' "$include/sc5filter.h")
dump() {
  (cd "$scratch" && abi-dumper "$module" -o "$1" -lver "$version" -public-headers "$include" -sort \
     >dumper.log 2>&1) || { cat "$scratch/dumper.log"; echo "abi-dumper failed on $module"; exit 1; }
}
if [ "$3" = -o ]; then
  dump "$(realpath -m "$4")"
  exit 0
fi
baseline=$(realpath "$3")
dump "$scratch/built.dump"
# The checker writes its logs under the current directory: run it in scratch.
if (cd "$scratch" && abi-compliance-checker -l sc5filter -strict -old "$baseline" -new built.dump \
      -report-path report.html >checker.log 2>&1); then
  grep -E '^(Binary|Source) compatibility' "$scratch/checker.log"
  exit 0
fi
cat "$scratch/checker.log"
# The report's problems as text, for the log.
python3 - "$scratch/report.html" <<'PY' || true
import html, re, sys
text = html.unescape(re.sub(r"<[^>]+>", " ", open(sys.argv[1], encoding="utf-8").read()))
for part in re.findall(r"Problems with [^\n]*?Severity.*?(?=to the top)", re.sub(r"\s+", " ", text)):
    print(part)
PY
echo "the module's ABI is not compatible with $(basename "$baseline")"
exit 1
