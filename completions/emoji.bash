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

  # The last word names nothing, so that the list is all the tool writes.
  local names
  names=$("$command" -completion-list "" 2>/dev/null)
  local IFS=$' \t\n'
  if [[ $word == -lang=* ]]; then
    # The installed languages: the data files beside the executable's bin/ (or, in a build tree,
    # beside the executable), and English.
    local exe dir file langs=en
    exe=$(type -P "$command") && exe=$(readlink -f "$exe") && dir=${exe%/*}
    for file in "$dir"/../share/emoji/*.lang "$dir"/share/emoji/*.lang; do
      [[ -f $file ]] && file=${file##*/} && langs+=" ${file%.lang}"
    done
    COMPREPLY=($(compgen -P -lang= -W "$langs" -- "${word:6}"))
  elif [[ $word == -tone=* ]]; then
    COMPREPLY=($(compgen -P -tone= -W "0 1 2 3 4 5 none light medium-light medium medium-dark dark" -- "${word:6}"))
  elif [[ $word == :* ]]; then
    # A key typed from its colon is completed whole, closing colon and all.
    COMPREPLY=($(compgen -P : -S : -W "$names" -- "${word:1}"))
  else
    COMPREPLY=($(compgen -W "$names -a -completion-list -emojize -demojize -search -pick -copy -inline -tone= -lang=" -- "$word"))
  fi
  # -tone= and -lang= alone are completed without a space, so that a value follows.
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
