#!/usr/bin/env bash
# Installs what the builds and tests need on a fresh Debian machine (as root).
# Safe to run again: it installs only what is missing.
#   setup.sh [PACKAGE...]    also the packages named (e.g. what a benchmark needs)
set -eu

packages=(
  cmake ninja-build g++ googletest libgtest-dev libbenchmark-dev   # native build and tests
  g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64              # the DLL
  wine64 xvfb xauth locales                                         # Windows tests
  clang-14 libclang-rt-14-dev                                       # fuzz targets (libFuzzer)
  libstb-dev                                                        # image files (host, CLI)
  fonts-ipafont-gothic imagemagick                                  # dialog screenshot
  zip                                                               # the user zip, reproducible
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
fi

# Japanese locale for Wine (code page 932, as on the host's own systems).
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
