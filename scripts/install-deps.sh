#!/usr/bin/env bash
# Installs the Debian packages the build needs; with "test", also what the
# tests need (the fuzz stage included); with "fuzz", what scripts/fuzz.sh
# needs. Asks apt only for those that are missing.
set -euo pipefail

# qt6-translations-l10n: Qt's own dialogs and menus in Russian.
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-serialport-dev qt6-charts-dev qt6-svg-dev libx11-dev libxlsxwriter-dev
  libzip-dev fonts-liberation qt6-translations-l10n libsqlite3-dev libpq-dev libmosquitto-dev)
# clang with libFuzzer and the sanitizers' run-times, for scripts/fuzz.sh.
fuzzing=(clang libclang-rt-14-dev)
if [[ "${1:-}" == "test" ]]; then
  # Python reads the workbooks back; the Russian locale gives the
  # command-line reader the same decimal comma as the window; the package
  # check builds a .deb and starts the installed program under Xvfb; ser2net
  # is the serial device server the network port names are tested through.
  packages+=(libgtest-dev libmodbus-dev mbpoll python3 python3-openpyxl python3-odf locales
    xvfb xauth dpkg-dev ser2net "${fuzzing[@]}")
  # The collector's stores and broker, as the tests start them: the sqlite3
  # shell, a PostgreSQL server of the test's own, a mosquitto broker.
  packages+=(sqlite3 postgresql mosquitto mosquitto-clients openssl)
fi
if [[ "${1:-}" == "fuzz" ]]; then
  packages+=("${fuzzing[@]}")
fi

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)

ensure_russian_locale() {
  locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$' && return 0
  "${sudo[@]}" sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo[@]}" locale-gen >/dev/null
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
fi
if [[ "${1:-}" == "test" ]]; then
  ensure_russian_locale
fi
