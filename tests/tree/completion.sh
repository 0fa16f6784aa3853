#!/usr/bin/env bash
# Shell completion for sc5view: bash offers the formats, the code pages, the
# compressions, every option and the sheet numbers of the file given; zsh
# knows every option and its function parses.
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
expect "small" sc5view -t xlsx --compression s
expect "--list-sheets" sc5view --lis
expect "Sheet1 Sheet2 Sheet3" sc5view "$examples/quarters.sc5" --sheet ""
expect "Sheet2" sc5view "$examples/quarters.sc5" --sheet Sheet2
expect "1" sc5view "$examples/quarters.sc5" --sheet 1
expect "3" sc5view "$examples/quarters.sc5" --sheet 3
expect "3,Sheet1 3,Sheet2 3,Sheet3" sc5view "$examples/quarters.sc5" --sheet "3,"
expect "3,1" sc5view "$examples/quarters.sc5" --sheet "3,1"
CURSOR=2 expect "Sheet1" sc5view --sheet "" "$examples/budget.sc5"
expect "$examples/quarters.sc5" sc5view "$examples/quart"
# Every long option sc5view's help names is offered by bash and known to zsh.
all=" $(offered sc5view --) "
for option in $("$viewer" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
  [[ $all == *" $option "* ]] || { echo "bash does not offer $option"; exit 1; }
  grep -qE -- "(^|[{,')*])$option[[,}]" "$completions/_sc5view" || { echo "zsh does not know $option"; exit 1; }
done
# grep, and its own options after it.
expect "grep" sc5view gr
expect "--json" sc5view grep --js
expect "always" sc5view grep --color al
all=" $(offered sc5view grep --) "
for option in $("$viewer" grep --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
  [[ $all == *" $option "* ]] || { echo "bash does not offer grep's $option"; exit 1; }
  grep -qE -- "(^|[{,')*])$option[[,}]" "$completions/_sc5view" || { echo "zsh does not know grep's $option"; exit 1; }
done
zsh -n "$completions/_sc5view"
# zsh's sheets: each name with its number.
names=$(zsh -c "$(sed -n '/^_sc5view_sheet_names()/,/^}/p' "$completions/_sc5view")"'
  _sc5view_sheet_names "$1"' zsh "$examples/quarters.sc5" | tr '\n' ' ')
[[ $names == "Sheet1:sheet 1 Sheet2:sheet 2 Sheet3:sheet 3 " ]] || { echo "zsh offers sheets '$names'"; exit 1; }
echo "bash offers formats, code pages, compressions, every option, sheets and grep's options; the zsh function parses"
