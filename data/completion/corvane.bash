# bash completion for the Corvane tools: lumetra, sorvik, kestrin, horlo,
# tallon-stat, tallon-publish and corvane-reg. The options and their choices
# are read from each program's own --help, so they stay those it takes;
# corvane-reg completes its verbs, switches, value types, and the key names
# of the local store (asking `corvane-reg query` for the subkeys of the key
# typed so far).

# The program's --help, read once a session.
_corvane_help() {
  local var="_corvane_help_${1//-/_}"
  [[ -n ${!var+set} ]] || printf -v "$var" '%s' "$("$1" --help 2>/dev/null)"
  printf '%s\n' "${!var}"
}

_corvane_program() {
  local cur prev words cword
  _init_completion || return
  local help choices
  help=$(_corvane_help "$1")
  # An option written "--format text|json|..." in the help takes those words.
  if [[ $prev == -* ]]; then
    choices=$(grep -oE -- "(^|[[ ])${prev} [a-z]+(\|[a-z]+)+" <<<"$help" | head -n 1 | sed 's/.* //; s/|/ /g')
    if [[ -n $choices ]]; then
      COMPREPLY=($(compgen -W "$choices" -- "$cur"))
      return
    fi
  fi
  case $prev in
    -o | --output | --list | --append | --dump | --library) _filedir; return ;;
    -r) _known_hosts_real -- "$cur"; return ;;
    --value) COMPREPLY=($(compgen -W "Global Costly Foreign" -- "$cur")); return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u) -h" -- "$cur"))
    return
  fi
  [[ $1 == kestrin ]] && _filedir '@(html|htm)'
}

# The subkeys of the local store's key that the word names, each a full name
# in the word's own form (HKLM\ or HKEY_LOCAL_MACHINE\) ending in "\". Another
# machine's keys are not looked up: that would start ssh at a key press.
_corvane_reg_keys() {
  local typed=$1 root parent line name
  COMPREPLY=()
  if [[ $typed != *'\'* ]]; then
    for name in 'HKLM\' 'HKEY_LOCAL_MACHINE\'; do
      [[ ${name,,} == "${typed,,}"* ]] && COMPREPLY+=("$name")
    done
    return
  fi
  root=${typed%%'\'*}
  [[ ${root^^} == HKLM || ${root^^} == HKEY_LOCAL_MACHINE ]] || return
  parent=${typed%'\'*}
  while IFS= read -r line; do
    [[ $line == 'HKEY_LOCAL_MACHINE\'* ]] || continue
    name="$root${line#HKEY_LOCAL_MACHINE}"
    [[ ${name,,} == "${typed,,}"* && ${name,,} != "${parent,,}" ]] && COMPREPLY+=("$name"'\')
  done < <(corvane-reg query "$parent" 2>/dev/null)
}

# A key word as typed: after its opening quote the names go in as they are;
# bare, each backslash is doubled.
_corvane_reg_key_word() {
  local quote= i
  [[ $cur == [\"\']* ]] && quote=${cur:0:1}
  if [[ -n $quote ]]; then
    _corvane_reg_keys "${cur:1}"
    for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=$quote${COMPREPLY[i]}; done
  else
    _corvane_reg_keys "${cur//'\\'/'\'}"
    for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=${COMPREPLY[i]//'\'/'\\'}; done
  fi
  compopt -o nospace 2>/dev/null
}

_corvane_reg() {
  local cur prev words cword
  _init_completion -n '\' || return
  if ((cword == 1)); then
    COMPREPLY=($(compgen -W "query add delete import export serve --help --version" -- "$cur"))
    return
  fi
  local verb=${words[1],,}
  case ${prev,,} in
    /t | -t) COMPREPLY=($(compgen -W "REG_SZ REG_EXPAND_SZ REG_MULTI_SZ REG_DWORD REG_QWORD REG_BINARY REG_NONE" -- "$cur")); return ;;
    /v | -v | /d | -d | /set | -set) return ;;
    /s | -s) [[ $verb == add ]] && return ;;
    --store) _filedir db; return ;;
  esac
  if [[ $cur == [/-]* ]]; then
    local switches
    case $verb in
      query) switches="/v /ve /s" ;;
      add) switches="/v /ve /t /s /d /f" ;;
      delete) switches="/v /ve /va /f" ;;
      import) switches="/set" ;;
      export) switches="/y" ;;
      serve) switches="--store" ;;
    esac
    COMPREPLY=($(compgen -W "$switches" -- "$cur"))
    return
  fi
  case $verb in
    import) _filedir reg ;;
    export) if ((cword == 2)); then _corvane_reg_key_word; else _filedir reg; fi ;;
    query | add | delete) ((cword == 2)) && _corvane_reg_key_word ;;
  esac
}

complete -F _corvane_reg corvane-reg
complete -F _corvane_program lumetra sorvik kestrin horlo tallon-stat tallon-publish
