#!/usr/bin/env bash
# Installs every Debian package that building, testing and running velq needs.
# Safe to run again: only missing packages are installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-qpa-plugins libgl-dev
  qt6-translations-l10n qt6-l10n-tools qt6-tools-dev
  qt6-charts-dev libqt6opengl6-dev
  libgtest-dev libgmock-dev googletest
  libmodbus-dev mbpoll
  clang clang-format
  fonts-noto-cjk fontconfig
  xvfb xauth imagemagick x11-utils
  desktop-file-utils dpkg-dev file man-db
  python3-pymodbus python3-serial python3-serial-asyncio lintian appstream stress-ng
  qt6-httpserver-dev qt6-websockets-dev prometheus
  libmosquitto-dev mosquitto mosquitto-clients libsystemd-dev
  tshark
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
updated=0

# Installs those of the named packages that are missing.
install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "velq setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  if [ "$updated" = 0 ]; then
    $SUDO apt-get update -q
    updated=1
  fi
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The sanitizer and fuzzer runtime of the clang that is installed: Debian
# names it after clang's major version (libclang-rt-14-dev for clang 14);
# releases before that kept it in libclang-common-N-dev.
clang_runtime() {
  local major
  major="$(clang -dumpversion 2>/dev/null | cut -d. -f1)"
  [ -n "$major" ] || return 1
  for p in "libclang-rt-$major-dev" "libclang-common-$major-dev"; do
    if apt-cache show "$p" >/dev/null 2>&1; then
      echo "$p"
      return 0
    fi
  done
  return 1
}

# tshark's package asks whether ordinary users may capture; the answer is no,
# and asking it would stop a non-interactive install.
echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
install_missing "${PACKAGES[@]}"
if ! runtime="$(clang_runtime)" && [ "$updated" = 0 ]; then
  # The package lists may never have been fetched on this machine.
  $SUDO apt-get update -q
  updated=1
  runtime="$(clang_runtime)" || true
fi
if [ -n "${runtime:-}" ]; then
  install_missing "$runtime"
else
  echo "velq setup: no sanitizer runtime found for $(clang --version 2>/dev/null | head -1)" >&2
fi
