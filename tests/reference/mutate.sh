#!/bin/sh
# The mutation check of the differential test: each patch under mutants/
# changes one decision of the module.  Every patch is applied on its own to
# a scratch copy of the tree (the checkout itself is never touched), the
# module is rebuilt, and the differential corpus is run against the
# reference reader with host calls compared.  A mutant is caught when the
# differential test fails; one that passes survives.  Exit status 1 when a
# mutant survives, does not apply or does not build.
#
#   tests/reference/mutate.sh [PATCH...]     (default: every patch)
#
# Not part of the test command: a full run takes some minutes.
# SC5_MUTATE_JOBS sets the build's parallel jobs (default 4).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
jobs=${SC5_MUTATE_JOBS:-4}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sc5-mutate.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

if [ $# -eq 0 ]; then set -- "$here"/mutants/*.patch; fi

# The tree as it stands in the checkout (tracked and new files, with their
# changes), without build outputs.
tree=$scratch/tree
(cd "$repo" && git ls-files --cached --others --exclude-standard) |
  while IFS= read -r f; do
    [ -f "$repo/$f" ] || continue
    mkdir -p "$tree/$(dirname "$f")"
    cp -p "$repo/$f" "$tree/$f"
  done

build=$scratch/build
echo "configuring and building the module and the differential test ..."
cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSC5_PYTHON_PACKAGE=OFF >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" --target sc5filter differential_test >"$scratch/build.log" 2>&1 ||
  { tail -40 "$scratch/build.log"; exit 1; }

# The differential test on the module as it is built; prints the number of
# failing corpus cases ("0" when all pass).
run_corpus() {
  if timeout 600 "$build/tests/differential_test" >"$scratch/run.log" 2>&1; then
    echo 0
  else
    status=$?
    failed=$(sed -n 's/^\[  FAILED  \] \([0-9][0-9]*\) tests\{0,1\},.*/\1/p' "$scratch/run.log")
    # No summary: the run ended early (a crash, or the time limit).
    echo "${failed:-"no summary, exit $status"}"
  fi
}

baseline=$(run_corpus)
if [ "$baseline" != 0 ]; then
  echo "the unmutated module already fails the differential test ($baseline cases)"
  exit 1
fi
cases=$(sed -n 's/^\[==========\] \([0-9][0-9]*\) tests from .*/\1/p' "$scratch/run.log")
echo "unmutated module: all $cases differential cases pass"
echo

total=0
caught=0
survived=""
broken=""
for patch in "$@"; do
  name=$(basename "$patch" .patch)
  total=$((total + 1))
  what=$(sed -n 1p "$patch")
  if ! patch -s -p1 -d "$tree" --dry-run <"$patch" >/dev/null 2>&1; then
    printf '%-40s DOES NOT APPLY  %s\n' "$name" "$what"
    broken="$broken $name"
    continue
  fi
  patch -s -p1 -d "$tree" <"$patch"
  if cmake --build "$build" -j "$jobs" --target sc5filter >"$scratch/mutant.log" 2>&1; then
    failed=$(run_corpus)
    if [ "$failed" = 0 ]; then
      printf '%-40s SURVIVES        %s\n' "$name" "$what"
      survived="$survived $name"
    else
      case $failed in
        no*) printf '%-40s caught (%s)  %s\n' "$name" "$failed" "$what" ;;
        *) printf '%-40s caught (%s of %s cases)  %s\n' "$name" "$failed" "$cases" "$what" ;;
      esac
      caught=$((caught + 1))
    fi
  else
    printf '%-40s DOES NOT BUILD  %s\n' "$name" "$what"
    broken="$broken $name"
  fi
  patch -s -R -p1 -d "$tree" <"$patch"
done
# Back to the module as it is, so that the scratch build ends clean.
cmake --build "$build" -j "$jobs" --target sc5filter >/dev/null 2>&1 || true

echo
echo "$total mutants: $caught caught, $(echo $survived | wc -w) survive, $(echo $broken | wc -w) do not apply or build"
[ -z "$survived" ] || echo "survivors:$survived"
[ -z "$broken" ] || echo "not run:$broken"
[ -z "$survived$broken" ]
