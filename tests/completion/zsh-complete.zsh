# zsh-complete COMPLETIONS_DIR LINE...: types each LINE and a Tab into an interactive zsh under zpty
# and prints the matches that the completion added, sorted, then "buffer:" and the edited line,
# then "--". compadd is wrapped to record its matches (compadd -O matches as compadd itself would).
zmodload zsh/zpty
dir=$1; shift
log=$(mktemp)
zpty z zsh -f -i
zpty -w z "PS1='>'; LISTMAX=100000; unsetopt beep autolist; fpath=(${(q)dir} \$fpath)"
zpty -w z "autoload -Uz compinit; compinit -u -D"
zpty -w z "compadd() { local -a m; builtin compadd -O m \"\$@\"; print -rl -- \$m >> ${(q)log}; builtin compadd \"\$@\"; }"
zpty -w z "dump() { print -r -- \"buffer:\$BUFFER\" >> ${(q)log}; }; zle -N dump; bindkey '^T' dump"
zpty -w z "print -r -- done >> ${(q)log}"
for i in {1..100}; do grep -q '^done$' $log && break; sleep 0.1; done
for line in "$@"; do
  : > $log
  zpty -w -n z "$line"$'\t\C-t\C-u'
  zpty -w z "print -r -- done >> ${(q)log}"
  for i in {1..100}; do grep -q '^done$' $log && break; sleep 0.1; done
  grep -v -e '^done$' -e '^buffer:' -e '^$' $log | sort
  grep '^buffer:' $log
  print -- --
done
zpty -d z
rm -f $log
