#!/usr/bin/env bash
# Fetches Debian source packages, with Debian's patches applied, into a
# shared cache folder, once per package and version:
#
#   scripts/fetch-deps-source.sh SOURCE=VERSION...
#
# Each SOURCE=VERSION (e.g. libpng1.6=1.6.39-2+deb12u5, zlib=1:1.2.13.dfsg-1)
# ends up unpacked in CACHE/SOURCE_VERSION (version without its epoch), and
# that folder's path is printed on standard output, one line per argument.
# A tree already there is reused without touching the network. CACHE is
# build/deps/src in the project, or $LM_DEPS_CACHE. Several builds may run
# this at once: an exclusive lock on CACHE/.lock serialises them, and a tree
# appears under its final name only when it is complete. A version the
# archive does not serve is remembered for a day (CACHE/.unavailable), so
# asking again fails at once.
#
# apt runs with a private state in CACHE/.apt: its own sources list of
# deb-src entries made from the machine's own apt sources, its own package
# lists and caches. The machine's apt configuration and lists are untouched.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 SOURCE=VERSION..." >&2
  exit 1
fi
cache=${LM_DEPS_CACHE:-$(dirname "$0")/../build/deps/src}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

exec 9>"$cache/.lock"
flock 9

# Which of the wanted trees are missing.
wanted=()
for request in "$@"; do
  name=${request%%=*}
  version=${request#*=}
  if [ -z "$name" ] || [ "$name" = "$request" ] || [ -z "$version" ]; then
    echo "fetch-deps-source: '$request' is not SOURCE=VERSION" >&2
    exit 1
  fi
  if [ -n "$(find "$cache/.unavailable" -maxdepth 1 -name "${name}_${version#*:}" -mmin -1440 2>/dev/null)" ]; then
    echo "fetch-deps-source: $name $version is not in the archive's sources (checked within a day)" >&2
    exit 1
  fi
  [ -d "$cache/${name}_${version#*:}" ] || wanted+=("$request")
done
print_trees() {
  for request in "$@"; do
    version=${request#*=}
    echo "$cache/${request%%=*}_${version#*:}"
  done
}
if [ ${#wanted[@]} -eq 0 ]; then
  print_trees "$@"
  exit 0
fi

for tool in apt-get dpkg-source; do
  if ! command -v "$tool" >/dev/null; then
    echo "fetch-deps-source: $tool not found (install Debian's dpkg-dev: scripts/setup.sh)" >&2
    exit 1
  fi
done

# The private apt state: deb-src twins of the machine's own deb entries.
# It and any half-unpacked tree go when this script ends, however it ends.
apt_dir=$cache/.apt
work=
trap 'rm -rf "$apt_dir" ${work:+"$work"}' EXIT
rm -rf "$apt_dir"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/sources.list"
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  # deb822 stanzas: the same archives, suites and keys, as source entries.
  sed 's/^[Tt]ypes:.*/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$apt_dir/sources.list"
done
apt_opts=(
  -o Dir::Etc::SourceList="$apt_dir/sources.list"
  -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache"
  -o Dir::Cache::pkgcache=
  -o Dir::Cache::srcpkgcache=
  -o APT::Sandbox::User=root
  -o Acquire::Retries=3
)
log=$apt_dir/log
if ! apt-get "${apt_opts[@]}" update >"$log" 2>&1; then
  cat "$log" >&2
  echo "fetch-deps-source: apt-get update of the source lists failed" >&2
  exit 1
fi

for request in "${wanted[@]}"; do
  name=${request%%=*}
  version=${request#*=}
  tree=$cache/${name}_${version#*:}
  work=$cache/.work-$name
  rm -rf "$work"
  mkdir -p "$work/download"
  if ! (cd "$work/download" &&
        apt-get "${apt_opts[@]}" source --download-only "$name=$version") >"$log" 2>&1; then
    cat "$log" >&2
    if grep -q '404 *Not Found' "$log"; then
      mkdir -p "$cache/.unavailable"
      touch "$cache/.unavailable/${name}_${version#*:}"
    fi
    echo "fetch-deps-source: $name $version is not in the archive's sources" \
         "(scripts/setup.sh moves the -dev packages to a version whose source is served)" >&2
    exit 1
  fi
  dsc=$(ls "$work"/download/*.dsc)
  # dpkg-source applies the patches in debian/patches, as Debian's build does.
  if ! dpkg-source -x "$dsc" "$work/tree" >"$log" 2>&1; then
    cat "$log" >&2
    echo "fetch-deps-source: unpacking $dsc failed" >&2
    exit 1
  fi
  mv "$work/tree" "$tree"
  rm -rf "$work"
  echo "fetch-deps-source: $name $version unpacked" >&2
done
print_trees "$@"
