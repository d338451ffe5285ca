#!/usr/bin/env bash
# The translation file is up to date with the sources and every text in it
# has its English.
#   translations_test.sh LUPDATE TS_FILE SOURCE_LIST [LUPDATE_OPTIONS...]
set -uo pipefail
lupdate="$1"
ts="$2"
list="$3"
shift 3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$ts" "$work/velq_en.ts"
if ! "$lupdate" "$@" "@$list" -ts "$work/velq_en.ts" >"$work/log" 2>&1; then
  cat "$work/log"
  echo "FAIL: lupdate failed"
  exit 1
fi
failed=0
if ! diff -u "$ts" "$work/velq_en.ts"; then
  echo "FAIL: $(basename "$ts") is out of date with the sources:"
  echo "      cmake --build BUILD --target update_translations, then give the new texts their English"
  failed=1
fi
if grep -n 'type="unfinished"\|type="vanished"\|type="obsolete"\|<translation></translation>\|<translation/>' "$work/velq_en.ts"; then
  echo "FAIL: texts above have no English (or are gone from the code)"
  failed=1
fi
[ "$failed" = 0 ] && echo "translations up to date"
exit "$failed"
