# bash completion for emoji: shortcode names, taken from the executable's own -completion-list.
# Works with bash-completion loaded or without it.

_emoji() {
  # With bash-completion loaded, it completes redirections and the like itself.
  if declare -F _init_completion >/dev/null; then
    local cur prev words cword
    _init_completion -n : || return
  fi

  # The word being typed, colons included: bash itself splits words at ':' (COMP_WORDBREAKS).
  local line=${COMP_LINE:0:COMP_POINT}
  local word=${line##*[[:space:]]}
  local command=${COMP_WORDS[0]}
  [[ $command == "~/"* ]] && command=$HOME/${command:2}

  # The names of the sets that a -codes= before the word chooses (the last one), else those of
  # EMOJI_CODES, which the tool reads itself; the last word names nothing, so that the list is all
  # the tool writes.
  local names codes="" typed
  local -a before
  read -ra before <<<"${line% *}"
  for typed in "${before[@]:1}"; do
    [[ $typed == -codes=* ]] && codes=$typed
  done
  names=$("$command" ${codes:+"$codes"} -completion-list "" 2>/dev/null)
  local IFS=$' \t\n'
  # The installed data files: beside the executable's bin/ (or, in a build tree, beside the
  # executable).
  local exe dir file
  exe=$(type -P "$command") && exe=$(readlink -f "$exe") && dir=${exe%/*}
  if [[ $word == -lang=* ]]; then
    # The installed languages, and English.
    local langs=en
    for file in "$dir"/../share/emoji/*.lang "$dir"/share/emoji/*.lang; do
      [[ -f $file ]] && file=${file##*/} && langs+=" ${file%.lang}"
    done
    COMPREPLY=($(compgen -P -lang= -W "$langs" -- "${word:6}"))
  elif [[ $word == -codes=* ]]; then
    # The installed sets, and classic; each element of the list in turn.
    local sets=classic list=${word:7} chosen=-codes=
    for file in "$dir"/../share/emoji/*.codes "$dir"/share/emoji/*.codes; do
      [[ -f $file ]] && file=${file##*/} && sets+=" ${file%.codes}"
    done
    [[ $list == *,* ]] && chosen+=${list%,*},
    COMPREPLY=($(compgen -P "$chosen" -W "$sets" -- "${list##*,}"))
  elif [[ $word == -tone=* ]]; then
    COMPREPLY=($(compgen -P -tone= -W "0 1 2 3 4 5 none light medium-light medium medium-dark dark" -- "${word:6}"))
  elif [[ $word == :* ]]; then
    # A key typed from its colon is completed whole, closing colon and all.
    COMPREPLY=($(compgen -P : -S : -W "$names" -- "${word:1}"))
  else
    COMPREPLY=($(compgen -W "$names -a -completion-list -emojize -demojize -search -pick -copy -inline -aliases -tone= -lang= -codes=" -- "$word"))
  fi
  # -tone=, -lang= and -codes= alone are completed without a space, so that a value follows.
  [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null

  # Only the first word can ask for the version.
  ((COMP_CWORD == 1)) && COMPREPLY+=($(compgen -W "-version --version" -- "$word"))

  # bash replaces only what follows the word's last ':' or '=' (where they break words), so the
  # replies must start there too.
  local breaks=${COMP_WORDBREAKS//[^:=]/}
  if [[ -n $breaks && $word == *[$breaks]* ]]; then
    local before=${word%"${word##*[$breaks]}"}
    COMPREPLY=("${COMPREPLY[@]#"$before"}")
  fi
}
complete -F _emoji emoji
