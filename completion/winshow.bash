# bash completion for winshow and showdump; `make install` puts it in
# PREFIX/share/bash-completion/completions, where bash-completion finds it.
#
# winshow's options come from its own --help, so that they are always the program's; the values
# of --display, --encoding and --convert-to are its words, and directories and files are offered
# where an option takes one (a plain word is the show's directory).

_winshow() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=""
  [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  case $prev in
    --display|--disp*) COMPREPLY=($(compgen -W "ega cga mono bw" -- "$cur")); return ;;
    --encoding|--enc*|--convert-to|--conv*) COMPREPLY=($(compgen -W "cp437 utf-8" -- "$cur")); return ;;
    -C|--directory|--dir*|--dump|--png) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --record|--gif|--screen) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --keys|--from-pause|--dos-memory) return ;;
  esac
  if [[ $cur == -* ]]; then
    local options
    options=$("${COMP_WORDS[0]}" --help 2>/dev/null | grep -o -e '--[a-z][a-z-]*' -e '^  -[a-zA-Z]' | tr -d ' ' | sort -u)
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  # A plain word: the show's directory, or the file of --convert-to.
  local word
  for word in "${COMP_WORDS[@]}"; do
    if [[ $word == --convert-to* || $word == --conv* ]]; then
      COMPREPLY=($(compgen -f -- "$cur"))
      return
    fi
  done
  COMPREPLY=($(compgen -d -- "$cur"))
}
complete -o filenames -F _winshow winshow

_showdump() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "-a --help --version" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -X '!*.bin' -- "$cur") $(compgen -d -- "$cur"))
  fi
}
complete -o filenames -F _showdump showdump
