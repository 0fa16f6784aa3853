# bash completion for sc5view: its options, formats, code pages and
# compression settings, the sheet names (or numbers) of the file on the
# command line, and the options of sc5view grep.
_sc5view_file() {
  # The input on the command line: a readable file that is no option's value.
  local i
  for ((i = 1; i < ${#COMP_WORDS[@]}; i++)); do
    case ${COMP_WORDS[i - 1]} in
      -o | --output | --module | -t | --to | --encoding | --compression | --columns | --header-row | --rows | --where | --sort | --missing | --date-format | --time-format | --delimiter | -j | --jobs | --width | --threads | --sheet) continue ;;
    esac
    [[ $i -ne $COMP_CWORD && -f ${COMP_WORDS[i]} && -r ${COMP_WORDS[i]} ]] && printf '%s\n' "${COMP_WORDS[i]}" && return
  done
}

_sc5view_sheet_names() {
  # The sheets of file $1 from its description as data: their numbers when
  # the word $2 begins with a digit, else their names.
  local key=name
  [[ $2 == [0-9]* ]] && key=number
  sc5view --list-sheets -t jsonl -- "$1" 2>/dev/null |
    grep -oE "\"$key\":(\"[^\"]*\"|[0-9]+)" | sed -E 's/^[^:]*://; s/"//g'
}

_sc5view_grep() {
  # sc5view grep: its options, then files and folders.
  local cur=$1 prev=$2
  case $prev in
    --color | --colour)
      mapfile -t COMPREPLY < <(compgen -W "auto always never" -- "$cur")
      return ;;
    --encoding)
      mapfile -t COMPREPLY < <(compgen -W "cp437 cp850 latin1 raw" -- "$cur")
      return ;;
    --module)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    -m | --max-count | -j | --jobs)
      return ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "-i --ignore-case -F --fixed-strings -w --word-regexp
      -v --invert-match -c --count -l --files-with-matches -L --files-without-match -m --max-count
      -q --quiet --json --value --unordered --color --colour --encoding -j --jobs --module
      -h --help" -- "$cur")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -f -X '!*.[sS][cC]5' -- "$cur"; compgen -d -- "$cur")
}

_sc5view() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  if ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[1]} == grep ]]; then
    _sc5view_grep "$cur" "$prev"
    return
  fi
  if ((COMP_CWORD == 1)) && [[ grep == "$cur"* && -n $cur ]]; then
    COMPREPLY=(grep)
    return
  fi
  case $prev in
    -t | --to)
      mapfile -t COMPREPLY < <(compgen -W "grid csv tsv json jsonl html xlsx ods" -- "$cur")
      return ;;
    --encoding)
      mapfile -t COMPREPLY < <(compgen -W "cp437 cp850 latin1 raw" -- "$cur")
      return ;;
    --compression)
      mapfile -t COMPREPLY < <(compgen -W "fast small" -- "$cur")
      return ;;
    --sheet)
      local file sheets
      file=$(_sc5view_file)
      [[ -n $file ]] || return
      # A list goes on after its last comma: --sheet 3,<Tab> offers 3,Sheet1 ...
      local head=
      [[ $cur == *,* ]] && head=${cur%,*},
      sheets=$(_sc5view_sheet_names "$file" "${cur##*,}")
      mapfile -t COMPREPLY < <(compgen -P "$head" -W "$sheets" -- "${cur##*,}")
      return ;;
    -o | --output | --module)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --columns | --header-row | --rows | --where | --sort | --missing | --date-format | --time-format | --delimiter | -j | --jobs | --width | --threads)
      return ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "-t --to -o --output --list-sheets --sheet --columns --header-row --rows --where --sort --raw --values
      --missing --date-format --time-format --encoding --delimiter --bom --safe-csv --info -j --jobs --view --no-view --width --compression --threads -q --quiet --module --version
      -h --help" -- "$cur")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -f -X '!*.[sS][cC]5' -- "$cur"; compgen -d -- "$cur")
}
complete -o filenames -F _sc5view sc5view
