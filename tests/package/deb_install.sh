#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from a native build,
# installed with dpkg -i, run from /usr/bin, and removed with dpkg -r, so
# that the machine is left as it was. Needs root (dpkg); CI runs as root.
#
#   deb_install.sh SOURCE_DIR BUILD_DIR     (BUILD_DIR: a built native preset)
#
# Each check prints "deb CHECK: passed", "deb CHECK: FAILED (why)" or
# "deb CHECK: skipped (why)"; scripts/test.sh counts the first two. Exits
# non-zero when any check failed.
set -u
src=$1 build=$2

status=0
pass() { echo "deb $1: passed"; }
fail() { echo "deb $1: FAILED ($(tr '\n' ' ' <<<"$2" | sed 's/ *$//'))"; status=1; }  # on one line
skip() { echo "deb $1: skipped ($2)"; }

installed_status() {  # dpkg's status of lmfocus; empty when it is not there at all
  local said
  said=$(dpkg-query -W -f='${Status}' lmfocus 2>/dev/null)
  case $said in
    "" | *" not-installed") ;;
    *) echo "$said" ;;
  esac
}

# What the package lays out under /, and nothing more.
files=(/usr/bin/lmfocus /usr/share/doc/lmfocus/LICENSE /usr/share/doc/lmfocus/README.md
       /usr/share/doc/lmfocus/copyright /usr/share/man/man1/lmfocus.1.gz)
# Depends, from dpkg-shlibdeps: the libraries lmfocus links.
depends="libc6 libgcc-s1 libjpeg62-turbo libpng16-16 libstdc++6 libtiff6 libwebp7 libwebpmux3 zlib1g"

# Nothing of lmfocus may be on the machine before: it would be replaced,
# and then removed with the package.
present=""
for file in "${files[@]}" /usr/share/doc/lmfocus /usr/share/man/man1/lmfocus.1; do
  [ -e "$file" ] && present="$present $file"
done
if [ "$(id -u)" -ne 0 ]; then
  fail preconditions "dpkg -i needs root"
  exit 1
elif [ -n "$(installed_status)" ] || [ -n "$present" ]; then
  fail preconditions "lmfocus is on this machine already (${present# }$(installed_status)); not touched"
  exit 1
fi
pass preconditions

work=$(mktemp -d)
we_installed=0
cleanup() {
  if [ "$we_installed" -eq 1 ] && [ -n "$(installed_status)" ]; then
    dpkg -r lmfocus >/dev/null 2>&1 || dpkg --purge lmfocus >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The package, made as scripts/run.sh makes it.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake" 2>/dev/null)
arch=$(dpkg --print-architecture)
deb=$build/package/lmfocus_${version}_${arch}.deb
rm -f "$deb"
if [ -z "$version" ]; then
  fail package "no CPack configuration in $build (is it a built native preset?)"
  exit 1
fi
if ! cpack --config "$build/CPackConfig.cmake" -B "$build/package" >"$work/cpack.log" 2>&1; then
  fail package "cpack failed: $(tail -n 5 "$work/cpack.log")"
  exit 1
elif [ ! -f "$deb" ]; then
  fail package "cpack made no $(basename "$deb"): $(ls "$build/package")"
  exit 1
fi
pass package

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
got_depends=$(field Depends | tr ',' '\n' | sed 's/(.*)//; s/ //g' | grep -v '^$' | sort | tr '\n' ' ')
problems=""
[ "$(field Package)" = lmfocus ] || problems="$problems Package '$(field Package)';"
[ "$(field Version)" = "$version" ] || problems="$problems Version '$(field Version)', not $version;"
[ "$(field Architecture)" = "$arch" ] || problems="$problems Architecture '$(field Architecture)';"
[ "$(field Section)" = graphics ] || problems="$problems Section '$(field Section)';"
field Maintainer | grep -qE '^[^<]+ <[^@>]+@[^>]+>$' || problems="$problems Maintainer '$(field Maintainer)';"
[ "$(field Description | wc -l)" -ge 2 ] || problems="$problems no long Description;"
[ "$got_depends" = "$depends " ] || problems="$problems Depends '$(field Depends)', not $depends;"
if [ -z "$problems" ]; then pass control; else fail control "${problems% ;}"; fi

# The files: exactly those above, root's, the program executable.
listing=$(dpkg-deb -c "$deb")
got_files=$(awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' <<<"$listing" | sort | tr '\n' ' ')
want_files=$(printf '%s\n' "${files[@]}" | sort | tr '\n' ' ')
problems=""
[ "$got_files" = "$want_files" ] || problems="files: $got_files"
awk '$2 != "root/root"' <<<"$listing" | grep -q . && problems="$problems not owned by root"
grep -qE '^-rwxr-xr-x .*\./usr/bin/lmfocus$' <<<"$listing" || problems="$problems /usr/bin/lmfocus not 0755"
awk '$1 !~ /^d/ && $6 != "./usr/bin/lmfocus" && $1 != "-rw-r--r--"' <<<"$listing" | grep -q . &&
  problems="$problems a document not 0644"
if [ -z "$problems" ]; then pass contents; else fail contents "$problems"; fi

# Installed with dpkg, as a user would.
if dpkg -i "$deb" >"$work/dpkg-i.log" 2>&1; then
  we_installed=1
  if [ "$(installed_status)" = "install ok installed" ]; then
    pass install
  else
    fail install "dpkg says '$(installed_status)'"
  fi
else
  we_installed=1  # a half-installed package is removed too
  fail install "dpkg -i: $(tail -n 5 "$work/dpkg-i.log")"
fi
missing=""
for file in "${files[@]}"; do
  [ -e "$file" ] || missing="$missing $file"
done
if [ -n "$missing" ]; then
  # A machine whose dpkg leaves out documentation (path-exclude) is told apart.
  fail installed_files "not on the machine after dpkg -i:$missing$(grep -hs '^path-exclude' /etc/dpkg/dpkg.cfg.d/* | tr '\n' ' ' | sed 's/^./ (dpkg: &/; s/ $/)/')"
else
  pass installed_files
fi

# Debian's policy: an installed binary carries no symbols or debug
# information.
if readelf -S --wide /usr/bin/lmfocus 2>/dev/null | grep -qE '\.(symtab|debug_)'; then
  fail stripped "/usr/bin/lmfocus has a symbol table or debug information"
else
  pass stripped
fi

# The installed program, by its full path, from a folder of its own.
cd "$work" || exit 1
if usage=$(env LC_ALL=C /usr/bin/lmfocus --help 2>&1) && [[ $usage == "usage: lmfocus "* ]]; then
  pass help
else
  fail help "/usr/bin/lmfocus --help: $(head -n 3 <<<"$usage")"
fi
# --version only once the usage names it (it comes with the command-line
# changes made beside this package).
if [[ $usage == *--version* ]]; then
  if said=$(env LC_ALL=C /usr/bin/lmfocus --version 2>&1) && [[ $said == *"$version"* ]]; then
    pass version
  else
    fail version "/usr/bin/lmfocus --version does not say $version: $(head -n 3 <<<"$said")"
  fi
else
  skip version "lmfocus --help names no --version yet"
fi

# A sharpen by the installed program gives the bytes of the build's own, in
# PNG and in JPEG (the installed libpng and libjpeg-turbo at work).
problems=""
for ext in png jpg; do
  if ! /usr/bin/lmfocus -q "$src/samples/sample.png" "installed.$ext" >"sharpen-$ext.log" 2>&1; then
    problems="$problems /usr/bin/lmfocus to .$ext failed: $(tail -n 2 "sharpen-$ext.log");"
  elif ! "$build/bin/lmfocus" -q "$src/samples/sample.png" "built.$ext" >"built-$ext.log" 2>&1; then
    problems="$problems the build's lmfocus to .$ext failed: $(tail -n 2 "built-$ext.log");"
  elif ! cmp -s "installed.$ext" "built.$ext"; then
    problems="$problems .$ext bytes differ from the build's lmfocus;"
  fi
done
if [ -z "$problems" ]; then pass sharpen; else fail sharpen "${problems% ;}"; fi

# man finds the installed page by name and renders it without warnings.
if ! command -v man >/dev/null; then
  skip man "man is not installed"
elif [ "$(man -w lmfocus 2>/dev/null)" != /usr/share/man/man1/lmfocus.1.gz ]; then
  fail man "man -w lmfocus gives '$(man -w lmfocus 2>&1)'"
elif ! page=$(env MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings=w -E UTF-8 lmfocus 2>"$work/man.err") ||
     [ -s "$work/man.err" ] || [[ $page != *"EXIT STATUS"* ]]; then
  fail man "man lmfocus: $(head -n 3 "$work/man.err")"
else
  pass man
fi
cd / || exit 1

# Removed with dpkg: nothing of it stays.
if dpkg -r lmfocus >"$work/dpkg-r.log" 2>&1; then
  left=""
  for file in "${files[@]}" /usr/share/doc/lmfocus; do
    [ -e "$file" ] && left="$left $file"
  done
  if [ -n "$(installed_status)" ]; then
    fail remove "dpkg still knows lmfocus: '$(installed_status)'"
  elif [ -n "$left" ]; then
    fail remove "left behind:$left"
  else
    pass remove
  fi
else
  fail remove "dpkg -r: $(tail -n 5 "$work/dpkg-r.log")"
fi
exit "$status"
