#!/usr/bin/env bash
# Shell completion for sc5view: bash offers the formats, the code pages, the
# options and the sheet numbers of the file given; the zsh function parses.
set -euo pipefail
completions=$1
viewer=$2
examples=$3
PATH="$(dirname "$viewer"):$PATH"
# shellcheck source=/dev/null
source "$completions/sc5view.bash"

# The words of a command line, completed at the word CURSOR (default: the last).
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=${CURSOR:-$(($# - 1))}
  COMPREPLY=()
  _sc5view
  echo "${COMPREPLY[*]}"
}
expect() {
  local want=$1
  shift
  local got
  got=$(offered "$@")
  [[ $got == "$want" ]] || { echo "sc5view ${*:2}: offered '$got', expected '$want'"; exit 1; }
}
expect "csv" sc5view -t c
expect "cp437 cp850" sc5view --encoding cp
expect "--list-sheets" sc5view --lis
expect "1 2 3" sc5view "$examples/quarters.sc5" --sheet ""
CURSOR=2 expect "1" sc5view --sheet "" "$examples/budget.sc5"
expect "$examples/quarters.sc5" sc5view "$examples/quart"
zsh -n "$completions/_sc5view"
echo "bash offers formats, code pages, options and sheets; the zsh function parses"
