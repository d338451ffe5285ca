#!/usr/bin/env bash
# Every option and command a program's --help names is in its manual page.
#   man_pages_test.sh MANPAGE PROGRAM [COMMAND_HELP]
# With COMMAND_HELP (velq-cli), the commands of the help's "Commands:" list
# are looked for too, and the options of each command's own --help.
set -uo pipefail
page="$1"
program="$2"
commands="${3:-}"
export QT_QPA_PLATFORM=offscreen

# The page's words, as a reader sees them: \- is -, font changes go.
text="$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\(em/ /g' "$page")"

failed=0
need() {
  local what="$1" word="$2"
  if ! grep -qE -- "(^|[^A-Za-z0-9-])${word}([^A-Za-z0-9-]|$)" <<<"$text"; then
    echo "FAIL: $(basename "$page") does not name $what $word"
    failed=1
  fi
}
options_of() {
  # The option column of a help text: "  -p, --port <X>  ..." gives -p and --port.
  grep -E '^  +-' | sed -E 's/  +[^-<].*$//; s/<[^>]*>//g' | grep -oE -- '--?[A-Za-z][A-Za-z0-9-]*'
}

help="$("$program" --help 2>&1)" || { echo "FAIL: $program --help: $help"; exit 1; }
for option in $(options_of <<<"$help" | sort -u); do
  need "option" "$option"
done
if [ -n "$commands" ]; then
  list="$(sed -n '/^Commands:/,/^$/p' <<<"$help" | grep -E '^  [a-z]' | awk '{print $1}')"
  [ -n "$list" ] || { echo "FAIL: no commands in $program --help"; exit 1; }
  for command in $list; do
    need "command" "$command"
    own="$("$program" "$command" --help 2>&1)" || { echo "FAIL: $command --help: $own"; failed=1; continue; }
    for option in $(sed -n "/^Options of $command:/,/^\$/p" <<<"$own" | options_of | sort -u); do
      need "option of $command" "$option"
    done
  done
fi
exit "$failed"
