#!/usr/bin/env bash
# scripts/format.sh --check passes a tree that .clang-format leaves alone and
# fails, naming the file, on one it would change; without --check it mends it.
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
git init -q .
mkdir scripts
cp "$src/.clang-format" .
cp "$src/scripts/format.sh" scripts/
printf 'int Add(int a, int b) {\n    return a + b;\n}\n' > good.cpp
git add -A

bash scripts/format.sh --check >/dev/null || { echo "a formatted tree failed the check"; exit 1; }

printf 'int Sub(int a,int b){return a-b;}\n' > bad.h
git add bad.h
if bash scripts/format.sh --check 2>err.txt; then
  echo "an unformatted file passed the check"; exit 1
fi
grep -q 'bad.h' err.txt || { echo "the check did not name the file"; cat err.txt; exit 1; }
grep -q 'good.cpp' err.txt && { echo "the check named a formatted file"; exit 1; }

bash scripts/format.sh
bash scripts/format.sh --check >/dev/null || { echo "format.sh did not mend the file"; exit 1; }
echo "format check: ok"
