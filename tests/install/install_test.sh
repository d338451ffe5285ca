#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there:
# every program runs from bin/ and reports the version, each has its manual
# page (gzipped), the desktop entry and the AppStream metadata are valid, the
# icon theme has every size, each package's folder has its copyright and
# changelog, and each component holds what its package should.
#   install_test.sh BUILD VERSION PROGRAM...
set -uo pipefail
build="$1"
version="$2"
shift 2

prefix="$(mktemp -d)"
trap 'rm -rf "$prefix" "$prefix".*' EXIT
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
  page="$prefix/share/man/man1/$name.1.gz"
  if ! gzip -t "$page" 2>/dev/null; then
    fail "no gzipped manual page share/man/man1/$name.1.gz"
  elif ! out="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"; then
    fail "man $name: $out"
  elif [ -n "$out" ]; then
    fail "man $name warns: $out"
  fi
done

metainfo="$prefix/share/metainfo/velq.metainfo.xml"
if [ -f "$metainfo" ]; then
  out="$(appstreamcli validate --no-net "$metainfo" 2>&1)" || fail "metainfo: $out"
else
  fail "no share/metainfo/velq.metainfo.xml"
fi

for package in velq velq-sim; do
  doc="$prefix/share/doc/$package"
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$doc/copyright" 2>/dev/null || fail "$doc/copyright is not machine-readable"
  gzip -t "$doc/changelog.Debian.gz" 2>/dev/null || fail "no $doc/changelog.Debian.gz"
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
# The README links its references under docs/: they travel with it.
for page in cli sim network performance json; do
  [ -s "$prefix/share/doc/velq/docs/$page.md" ] || fail "no share/doc/velq/docs/$page.md"
done

# The packages are the components: velq-sim alone in its own, nothing of it in velq's.
for component in velq sim; do
  dir="$prefix.$component"
  if ! cmake --install "$build" --prefix "$dir" --component "$component" >/dev/null 2>&1; then
    fail "component $component does not install"
    continue
  fi
  files="$(cd "$dir" && find . -type f | sort)"
  rm -rf "$dir"
  case "$component" in
    velq) want=(bin/velq bin/velq-cli share/applications/velq.desktop share/doc/velq/copyright
                share/metainfo/velq.metainfo.xml share/bash-completion/completions/velq-cli
                lib/systemd/system/velq-serve@.service share/doc/velq/examples/serve-line1.conf) ;;
    sim) want=(bin/velq-sim share/man/man1/velq-sim.1.gz share/doc/velq-sim/copyright
               share/doc/velq-sim/changelog.Debian.gz) ;;
  esac
  for f in "${want[@]}"; do
    grep -qx "./$f" <<<"$files" || fail "component $component lacks $f"
  done
  if [ "$component" = velq ] && grep -q 'velq-sim' <<<"$files"; then
    fail "component velq holds velq-sim's files: $(grep velq-sim <<<"$files" | tr '\n' ' ')"
  fi
  if [ "$component" = sim ] && [ "$(wc -l <<<"$files")" -ne 4 ]; then
    fail "component sim holds more than velq-sim's own: $(tr '\n' ' ' <<<"$files")"
  fi
done

exit "$failed"
