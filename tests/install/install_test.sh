#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there:
# every program runs from bin/ and reports the version, each has its manual
# page, the desktop entry is valid, the icon theme has every size.
#   install_test.sh BUILD VERSION PROGRAM...
set -uo pipefail
build="$1"
version="$2"
shift 2

prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log"
  rm -f "$prefix.log"
  exit 1
fi
rm -f "$prefix.log"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

for program in "$@"; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
# Whatever is in bin/, the built programs and any other, answers --version
# without a display, and has its manual page.
for exe in "$prefix"/bin/*; do
  name="$(basename "$exe")"
  if ! out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --version 2>&1)"; then
    fail "$name --version failed: $out"
  elif [ "$out" != "$name $version" ]; then
    fail "$name --version said \"$out\", not \"$name $version\""
  fi
  [ -s "$prefix/share/man/man1/$name.1" ] || fail "no manual page share/man/man1/$name.1"
done

desktop="$prefix/share/applications/velq.desktop"
if [ -f "$desktop" ]; then
  out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop entry: $out"
else
  fail "no share/applications/velq.desktop"
fi

for size in 16 22 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/velq.png"
  case "$(file -b "$png" 2>/dev/null)" in
    "PNG image data, $size x $size,"*) ;;
    *) fail "icon ${size}x${size}: $(file -b "$png" 2>&1)" ;;
  esac
done
svg="$prefix/share/icons/hicolor/scalable/apps/velq.svg"
grep -q '<svg ' "$svg" 2>/dev/null || fail "no scalable icon $svg"

[ -s "$prefix/share/doc/velq/README.md" ] || fail "no share/doc/velq/README.md"

exit "$failed"
