# bash completion of kalk's options, for bash-completion (installed as
# share/bash-completion/completions/kalk, where it loads the file when kalk is first completed).
#
# The options are read from the --help of the kalk being completed, so that an option the help
# lists is completed as soon as kalk has it: each line "  --NAME ..." of the help is an option,
# and one written "  --NAME X ..." (X in capitals) takes a value. The values offered for such an
# option are those that the usage line writes as "[--NAME a|b|c]"; for any other value
# (--fixed D) nothing is offered. After "--" every argument is an expression, and expressions
# are not completed (no file names either).

_kalk() {
  local cur prev words cword split
  _init_completion -s || return

  local i
  for ((i = 1; i < cword; i++)); do
    [[ ${words[i]} == -- ]] && return
  done

  local help
  help=$("$1" --help 2>/dev/null) || return
  local line options=() takes_value=" "
  while IFS= read -r line; do
    if [[ $line =~ ^"  "(--[[:alnum:]-]*)(" "[[:upper:]]+)?("  "|$) ]]; then
      options+=("${BASH_REMATCH[1]}")
      [[ -n ${BASH_REMATCH[2]} ]] && takes_value+="${BASH_REMATCH[1]} "
    fi
  done <<<"$help"

  if [[ $takes_value == *" $prev "* ]]; then
    local usage=${help#*"[$prev "}
    if [[ $usage != "$help" ]]; then
      usage=${usage%%"]"*}
      [[ $usage == *"|"* ]] && COMPREPLY=($(compgen -W "${usage//|/ }" -- "$cur"))
    fi
    return
  fi
  $split && return

  # a single "-" starts an expression (kalk -2^2), but alone it is no expression yet
  if [[ $cur == - || $cur == --* ]]; then
    COMPREPLY=($(compgen -W "${options[*]}" -- "$cur"))
  fi
} && complete -F _kalk kalk
