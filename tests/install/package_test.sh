#!/usr/bin/env bash
# Builds the Debian packages as the README says (a Release tree, cpack -G DEB)
# and checks them the way Debian does: lintian with no error and no warning,
# hardened and stripped programs, valid AppStream metadata, a copyright file
# that names every licence, velq-sim in a package of its own.
#   package_test.sh SOURCE TREE C_COMPILER CXX_COMPILER
# TREE is kept between runs, so a second run only rebuilds what changed.
set -uo pipefail
source="$1"
tree="$2"
cc="$3"
cxx="$4"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

log="$(mktemp)"
unpacked="$(mktemp -d)"
trap 'rm -rf "$log" "$unpacked"' EXIT
run() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    echo "FAIL: $*"
    exit 1
  fi
}

run cmake -S "$source" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQ_BUILD_TESTS=OFF \
  -DVELQ_BUILD_BENCH=OFF -DVELQ_SANITIZE=OFF -DVELQ_FUZZ=OFF \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx"
grep -q '^VELQ_DPKG_BUILDFLAGS:BOOL=ON' "$tree/CMakeCache.txt" ||
  fail "the Release tree is not built with dpkg-buildflags"
CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-2}" run cmake --build "$tree"
rm -f "$tree"/*.deb
(cd "$tree" && run cpack -G DEB)

shopt -s nullglob
main=("$tree"/velq_*.deb)
sim=("$tree"/velq-sim_*.deb)
[ ${#main[@]} -eq 1 ] || fail "cpack made ${#main[@]} velq packages"
[ ${#sim[@]} -eq 1 ] || fail "cpack made ${#sim[@]} velq-sim packages"
[ "$failed" = 0 ] || exit 1

# Errors and warnings fail; info and pedantic notes are printed for the README.
if ! out="$(lintian --fail-on error,warning --info --pedantic "${main[0]}" "${sim[0]}" 2>&1)"; then
  fail "lintian:"
fi
grep -E '^[EWIPX]: ' <<<"$out"

for deb in "${main[0]}" "${sim[0]}"; do
  name="$(dpkg-deb -f "$deb" Package)"
  dest="$unpacked/$name"
  dpkg-deb -x "$deb" "$dest"
  for exe in "$dest"/usr/bin/*; do
    program="$(basename "$exe")"
    case "$(file -b "$exe")" in
      *", stripped"*) ;;
      *) fail "$name: $program is not stripped" ;;
    esac
    readelf -d "$exe" | grep -E 'FLAGS.*\bNOW\b' >/dev/null || fail "$name: $program is not bound at once (-z now)"
    readelf -lW "$exe" | grep 'GNU_RELRO' >/dev/null || fail "$name: $program has no read-only relocations"
    readelf -hW "$exe" | grep 'DYN (' >/dev/null || fail "$name: $program is not position-independent"
    # grep reads all of nm's output: with -q it would stop early, and pipefail
    # would count nm's broken pipe as the symbol missing.
    nm -D "$exe" | grep '__stack_chk_fail' >/dev/null || fail "$name: $program has no stack protector"
  done
  copyright="$dest/usr/share/doc/$name/copyright"
  for licence in 'License: Expat' 'MIT' 'License: LGPL-3' \
    '/usr/share/common-licenses/LGPL-3' 'Copyright: 2026 the velq authors'; do
    grep -qF "$licence" "$copyright" 2>/dev/null || fail "$name: copyright does not say $licence"
  done
done

[ -x "$unpacked/velq-sim/usr/bin/velq-sim" ] || fail "velq-sim is not in its package"
for program in velq velq-cli; do
  [ -x "$unpacked/velq/usr/bin/$program" ] || fail "$program is not in the package velq"
done
[ -e "$unpacked/velq/usr/bin/velq-sim" ] && fail "velq-sim is in the package velq"
[ "$(ls "$unpacked/velq-sim/usr/bin")" = velq-sim ] || fail "velq-sim's package holds other programs"
# The fortified printf family shows the CPPFLAGS reached the compiler.
nm -D "$unpacked/velq/usr/bin/velq" | grep '_chk@' >/dev/null || fail "velq uses no fortified function"

metainfo="$unpacked/velq/usr/share/metainfo/velq.metainfo.xml"
out="$(appstreamcli validate --no-net "$metainfo" 2>&1)" || fail "metainfo: $out"
grep -q '<screenshot' "$metainfo" || fail "the metainfo shows no screenshot"

# The service per line: systemd's own check of the unit, its instance
# velq-serve@i, against the packaged program and manual page.
unit="$unpacked/velq/usr/lib/systemd/system/velq-serve@.service"
if [ ! -f "$unit" ]; then
  fail "the package has no velq-serve@.service"
else
  units="$(mktemp -d)"
  sed "s|/usr/bin/velq-cli|$unpacked/velq/usr/bin/velq-cli|" "$unit" >"$units/velq-serve@.service"
  out="$(cd "$units" && MANPATH="$unpacked/velq/usr/share/man" systemd-analyze verify ./velq-serve@.service 2>&1)" ||
    fail "systemd-analyze verify velq-serve@.service: $out"
  rm -rf "$units"
  for key in Type=notify DynamicUser=yes SupplementaryGroups=dialout NoNewPrivileges=yes \
    ProtectSystem=strict PrivateTmp=yes Restart=on-failure 'RestrictAddressFamilies=' \
    'ExecStart=/usr/bin/velq-cli serve --config /etc/velq/serve-%i.conf'; do
    grep -q "^$key" "$unit" || fail "velq-serve@.service lacks $key"
  done
fi
[ -f "$unpacked/velq/usr/share/doc/velq/examples/serve-line1.conf" ] ||
  fail "the package has no example serve-line1.conf"

# The simulator needs no window: no platform plugin, no widgets, no libmodbus.
depends="$(dpkg-deb -f "${sim[0]}" Depends)"
for lib in qt6-qpa-plugins libqt6widgets6 libmodbus; do
  grep -q "$lib" <<<"$depends" && fail "velq-sim depends on $lib: $depends"
done
# velq-cli speaks through the window's own request cycle: libmodbus is a peer
# in the tests only.
depends="$(dpkg-deb -f "${main[0]}" Depends)"
grep -q libmodbus <<<"$depends" && fail "velq depends on libmodbus: $depends"

exit "$failed"
