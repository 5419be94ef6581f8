#!/usr/bin/env bash
# Installs what the builds and tests need on a fresh Debian machine (as root).
# Safe to run again: it installs only what is missing, and keeps the image
# libraries' -dev packages at a version whose source can be fetched (below).
#   setup.sh [PACKAGE...]    also the packages named (e.g. what a benchmark needs)
set -eu

packages=(
  cmake ninja-build g++ googletest libgtest-dev libbenchmark-dev   # native build and tests
  g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64              # the DLL
  wine64 xvfb xauth locales                                         # Windows tests
  clang-14 libclang-rt-14-dev                                       # fuzz targets (libFuzzer)
  libpng-dev libjpeg62-turbo-dev zlib1g-dev libtiff-dev libwebp-dev  # image libraries (native)
  dpkg-dev nasm gcc                                                 # the same, built from source
  fonts-ipafont-gothic imagemagick                                  # dialog screenshot
  zip                                                               # the user zip, reproducible
  python3                                                           # an independent PNG reader in the tests
  parallel                                                          # the many-machines recipe, tested
  libimage-exiftool-perl                                            # metadata read back by another program in the tests
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -o DPkg::Lock::Timeout=600 "$@"; }
updated=0
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_get update -q
  updated=1
  apt_get install -y -q "${missing[@]}"
fi

# The Windows and fuzz builds compile the image libraries from Debian's
# source packages at the version of the installed -dev packages (cmake/
# image_libraries.cmake, scripts/fetch-deps-source.sh). So these follow the
# newest version in the archive whose source can be fetched (not every
# archive serves the sources of its security suite), fetched here into the
# shared cache; each source package's installed binaries move together.
if [ "$updated" -eq 0 ] &&
   [ -z "$(find /var/lib/apt/lists -maxdepth 1 -name '*_InRelease' -mmin -1440 -print -quit)" ]; then
  apt_get update -q
fi
moves=()
fetch_log=$(mktemp)
image_libs=(libpng-dev libjpeg62-turbo-dev zlib1g-dev libtiff-dev libwebp-dev)
archive=$(apt-cache madison "${image_libs[@]}" | awk -F' *[|] *' '{ print $1, $2 }')
for p in "${image_libs[@]}"; do
  installed=$(dpkg-query -W -f='${Version}' "$p")
  source_name=$(dpkg-query -W -f='${source:Package}' "$p")
  chosen=
  # Newest first; a binary-only rebuild (VERSION+bN) comes from VERSION's source.
  for v in $(awk -v p="$p" '$1 == p && !seen[$2]++ { print $2 }' <<<"$archive"); do
    if "$(dirname "$0")/fetch-deps-source.sh" "$source_name=${v%+b[0-9]*}" >/dev/null 2>"$fetch_log"; then
      chosen=$v
      break
    fi
  done
  if [ -z "$chosen" ]; then
    cat "$fetch_log" >&2
    echo "setup: no version of $p has a source package that can be fetched" >&2
    exit 1
  fi
  if [ "$installed" != "$chosen" ]; then
    for b in $(dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version} ${source:Package}\n' |
               awk -v s="$source_name" -v v="$installed" '$1 == "ii" && $3 == v && $4 == s { print $2 }'); do
      moves+=("$b=$chosen")
    done
  fi
done
rm -f "$fetch_log"
if [ ${#moves[@]} -gt 0 ]; then
  echo "setup: image libraries to the version built from source: ${moves[*]}"
  apt_get install -y -q --allow-downgrades "${moves[@]}"
fi

# Japanese locale for Wine (code page 932, as on the host's own systems).
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
