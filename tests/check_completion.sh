#!/usr/bin/env bash
# kalk's bash completion, loaded with bash-completion, on command lines as bash hands them to it
# (COMP_LINE, COMP_POINT, COMP_WORDS split at "=" as readline splits them, COMP_CWORD): the
# options are those of the manual page, each one kalk knows, the values those of --angle, and
# nothing where an expression or a free value is typed, file names included.
#   usage: check_completion.sh COMPLETION_SCRIPT KALK MAN_PAGE
#   (exit 77, a skip for ctest, when bash-completion is missing)
set -u
completion=$1 kalk=$2 page=$3

bash_completion=$(pkg-config --variable=datadir bash-completion 2>/dev/null)/bash-completion/bash_completion
[ -f "$bash_completion" ] || bash_completion=/usr/share/bash-completion/bash_completion
if [ ! -f "$bash_completion" ]; then
  echo "bash-completion is not installed (apt-get install bash-completion): the completion is not checked"
  exit 77
fi
# shellcheck source=/dev/null
source "$bash_completion"
# shellcheck source=/dev/null
source "$completion"

failures=0
fail() {
  echo "$*"
  failures=$((failures + 1))
}

# The completions for LINE, the cursor at its end, with the command named COMMAND (the line's
# first word), sorted, one line.
complete_line() {
  local line=$1 command=$2 word
  local -a typed
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMP_WORDS=()
  read -ra typed <<<"$line"
  [[ $line == *" " ]] && typed+=("")
  for word in "${typed[@]}"; do
    while [[ $word == *=* ]]; do
      [[ -n ${word%%=*} ]] && COMP_WORDS+=("${word%%=*}")
      COMP_WORDS+=("=")
      word=${word#*=}
    done
    [[ -n $word || ${#COMP_WORDS[@]} -eq 0 || ${COMP_WORDS[-1]} != "=" ]] && COMP_WORDS+=("$word")
  done
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _kalk "$command" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

# the options: the tags of the paragraphs of the page's OPTIONS section
options=$(awk '/^\.SH/ { in_options = ($0 == ".SH OPTIONS") }
               in_options && tag { gsub(/\\/, "", $2); print $2 }
               { tag = ($0 == ".TP") }' "$page" | sort | tr '\n' ' ' | sed 's/ $//')
[ -n "$options" ] || fail "$page lists no options"

# kalk on the PATH, as it is typed
system_path=$PATH
PATH="$(dirname "$kalk"):$system_path"
rows=(
  "kalk --|$options"
  "kalk -|$options"
  "kalk --an|--angle"
  "kalk --json --qu|--quiet"
  "kalk --fixed 2 --ve|--version"
  "kalk --angle |deg grad rad"
  "kalk --angle r|rad"
  "kalk --angle=|deg grad rad"
  "kalk --angle=g|grad"
  "kalk --json --angle= |"
  "kalk --fixed |"
  "kalk --fixed=|"
  "kalk --json=|"
  "kalk --json=--q|"
  "kalk -- --j|"
  "kalk -- --angle |"
  "kalk 2+|"
  "kalk 2 |"
  "kalk -2|"
)
for row in "${rows[@]}"; do
  line=${row%%|*} expected=${row#*|}
  got=$(complete_line "$line" kalk)
  [ "$got" = "$expected" ] || fail "[$line] completes to [$got], not [$expected]"
done

# kalk named by its path, with the system's PATH alone: the options of that kalk
got=$(PATH=$system_path complete_line "$kalk --vers" "$kalk")
[ "$got" = "--version" ] || fail "[$kalk --vers] completes to [$got], not [--version]"

# no file names where nothing is offered
registered=$(complete -p kalk)
[ "$registered" = "complete -F _kalk kalk" ] || fail "kalk's completion is [$registered], not [complete -F _kalk kalk]"

# every option offered is one kalk knows
for option in $(complete_line "kalk --" kalk); do
  if "$kalk" "$option" </dev/null 2>&1 >/dev/null | grep -q 'neznama volba'; then
    fail "kalk does not know $option"
  fi
done

[ "$failures" -eq 0 ] || exit 1
echo "the completion gives the options of $page and the values of --angle (${#rows[@]} lines and more)"
