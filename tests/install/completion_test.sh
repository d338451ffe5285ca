#!/usr/bin/env bash
# velq-cli's bash completion as bash runs it: the script registers a
# function with `complete`; each case sets the line as typed, calls that
# function the way bash does and compares what it offers.
#   completion_test.sh SCRIPT VELQ_CLI
set -uo pipefail
script="$1"
cli="$2"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home"
mkdir -p "$home/velq/ports"
ln -s /dev/null "$home/velq/ports/COM77"          # leads somewhere: offered
ln -s "$home/nothing" "$home/velq/ports/COM78"    # dangling: not offered
ln -s /dev/null "$home/velq/ports/COM5"           # over the default device
mkdir -p "$home/bin"
ln -s "$cli" "$home/bin/velq-cli"
export PATH="$home/bin:$PATH"
touch "$home/module.json"

# shellcheck source=/dev/null
source "$script"
registered="$(complete -p velq-cli 2>/dev/null)" || {
  echo "FAIL: the script registers no completion for velq-cli"
  exit 1
}
function="$(sed -E 's/.*-F ([^ ]+).*/\1/' <<<"$registered")"

failed=0
# offers LINE: what completion offers at the end of LINE, one per line, sorted.
offers() {
  read -r -a COMP_WORDS <<<"$1"
  [[ "$1" == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$1"
  COMP_POINT=${#1}
  COMPREPLY=()
  "$function" velq-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}
# expect LINE WORD...: the offers are exactly these words.
expect() {
  local line="$1"
  shift
  local want got
  want="$(printf '%s\n' "$@" | sort)"
  got="$(offers "$line")"
  if [ "$got" != "$want" ]; then
    echo "FAIL: \"$line\" offers [$(tr '\n' ' ' <<<"$got")], not [$(tr '\n' ' ' <<<"$want")]"
    failed=1
  fi
}
# includes LINE WORD...: the offers include these words.
includes() {
  local line="$1" word got
  shift
  got="$(offers "$line")"
  for word in "$@"; do
    grep -qxF -- "$word" <<<"$got" || {
      echo "FAIL: \"$line\" does not offer $word: [$(tr '\n' ' ' <<<"$got")]"
      failed=1
    }
  done
}
excludes() {
  local line="$1" word got
  shift
  got="$(offers "$line")"
  for word in "$@"; do
    if grep -qxF -- "$word" <<<"$got"; then
      echo "FAIL: \"$line\" offers $word"
      failed=1
    fi
  done
}

# Commands, from velq-cli's own help.
expect "velq-cli re" read reboot reset-comm restore
expect "velq-cli --port COM77 ba" backup
includes "velq-cli " read set backup restore verify watch reboot reset-comm detect raw
# Options, global and the command's own.
includes "velq-cli --v" --verbose --version
includes "velq-cli watch --" --interval --count --port --verbose
includes "velq-cli -" -v -V -h -p
# Fields and their values.
expect "velq-cli set " station baud parity stop sensor-type type enable upper lower calibration
expect "velq-cli set type 4" 4~20mA
expect "velq-cli --port COM77 set --ch 3 enable " 关闭 低速 快速 off slow fast
expect "velq-cli set stop " 1.0 1.5 2.0
# Channel numbers.
expect "velq-cli read ch 1" 1 10 11 12
expect "velq-cli set upper --ch " 1 2 3 4 5 6 7 8 9 10 11 12 all
expect "velq-cli read " channels ch config id temperature raw
# The ports that are there: linked, or a default device that exists.
includes "velq-cli --port COM" COM77 COM5
excludes "velq-cli --port COM" COM78
expect "velq-cli -p COM7" COM77
expect "velq-cli --parity " none odd even
# Files for the commands that take one.
expect "velq-cli restore $home/mod" "$home/module.json"

exit "$failed"
