#!/usr/bin/env bash
# Runs a Windows program under Wine, and holds the two facts every script
# that uses Wine shares: the virtual screen and how a prefix's Wine server
# is stopped.
#
#   wine-run.sh PREFIX PROGRAM [ARGS...]   run PROGRAM in PREFIX
#   wine-run.sh --screen COMMAND [ARGS...] run COMMAND with a display (its
#                                          own Xvfb when there is none)
#   wine-run.sh --keep PREFIX              keep PREFIX's Wine server running
#                                          until --stop (for timed runs)
#   wine-run.sh --stop PREFIX              stop PREFIX's Wine server, if any
#
# PREFIX is the build's own Wine prefix, made on first use and shared by the
# build's test programs. It is set up for unattended tests: Japanese locale
# (ANSI code page 932, as on the host's own systems), an unmanaged X11 driver
# (no two-second wait after each dialog when no window manager runs), and no
# crash debugger: Wine's winedbg is switched off (a DLL override that
# disables it), so a program without a crash handler of its own ends at once
# with the exception code as its exit status (0xC0000005 -> 5) instead of
# being debugged and then ending with 0; Wine's crash dialog is off as well.
# The project's own programs end themselves on a crash (os/crash_exit.h).
# Without a DISPLAY the program runs inside its own Xvfb.
set -eu

screen="-screen 0 1280x1024x24"

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64

wineserver_of_wine() {
  if [ -x "$(dirname "$wine")/wineserver" ]; then echo "$(dirname "$wine")/wineserver"
  else command -v wineserver || echo wineserver; fi
}

case ${1:-} in
  --screen)
    shift
    if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
    exec xvfb-run -a -s "$screen" "$@"
    ;;
  --keep)
    # The server a program just ran under ends first; then a persistent one.
    WINEPREFIX=$2 "$(wineserver_of_wine)" -w 2>/dev/null || true
    WINEPREFIX=$2 exec "$(wineserver_of_wine)" -p 2>/dev/null
    ;;
  --stop)
    WINEPREFIX=$2 "$(wineserver_of_wine)" -k 2>/dev/null || true
    exit 0
    ;;
esac

prefix=$1
shift

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8

if [ ! -x "$wine" ]; then
  echo "wine-run.sh: wine64 not found (install Debian's wine64)" >&2
  exit 127
fi

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "$screen" "$0" "$prefix" "$@"
fi

mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/.lm_focus_ready_3" ]; then
    "$wine" wineboot.exe --init >/dev/null 2>&1
    "$wine" reg.exe add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    "$wine" reg.exe add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    "$wine" reg.exe delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 || true
    "$wine" reg.exe add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 0 /f >/dev/null 2>&1 || true
    "$wine" reg.exe add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /d '' /f >/dev/null 2>&1
    "$(dirname "$wine")/wineserver" -w 2>/dev/null || wineserver -w 2>/dev/null || true
    touch "$prefix/.lm_focus_ready_3"
  fi
) 9>"$prefix.lock"

exec "$wine" "$@"
