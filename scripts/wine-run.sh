#!/usr/bin/env bash
# Runs Windows programs under Wine, and is the one place that knows how:
# the build's prefix, the virtual screen and the Wine session.
#
#   wine-run.sh PREFIX PROGRAM [ARGS...]   run PROGRAM in PREFIX, in PREFIX's
#                                          open session (one of its own if
#                                          none is open)
#   wine-run.sh --session PREFIX COMMAND [ARGS...]
#                                          run COMMAND (a script, CTest) with
#                                          a session open for PREFIX
#   wine-run.sh --start PREFIX             open a session (counted: each
#   wine-run.sh --stop PREFIX              --start needs its --stop; the last
#                                          one closes it)
#   wine-run.sh --screen COMMAND [ARGS...] run COMMAND with a display (an
#                                          Xvfb of its own when there is none)
#
# A session is what Wine keeps running beside the programs: a display (the
# caller's DISPLAY, else one Xvfb), the prefix's wineserver, Wine's services
# (services.exe, winedevice, plugplay, rpcss ...) and the desktop
# (explorer.exe /desktop), held open by a program that waits for the
# session's end (cmd.exe reading a FIFO; Wine closes the desktop a second
# after its last program). They are started here with no output attached:
# started by the first test program instead, they inherit its standard
# output and error, and whatever reads those (CTest, a pipe into tee) waits
# for their end, minutes after the program itself has ended. The session
# ends in order: the holder, the wineserver and every Wine process of the
# prefix, then the display, so that no Wine program sees its X server go.
#
# PREFIX is the build's own Wine prefix, made on first use and shared by the
# build's programs. It is set up for unattended runs: an unmanaged X11
# driver (no two-second wait after each dialog when no window manager runs),
# and no crash debugger: Wine's winedbg is switched off (a DLL override that
# disables it), so a program without a crash handler of its own ends at once
# with the exception code as its exit status (0xC0000005 -> 5) instead of
# being debugged and then ending with 0; Wine's crash dialog is off as well.
# The project's own programs end themselves on a crash (os/crash_exit.h).
# Programs run in the caller's locale (LANG, LC_ALL): a test that needs
# another sets it itself (tests/CMakeLists.txt, lm_add_test's LOCALE).
set -eu

screen=(-screen 0 1280x1024x24)

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64

wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="

need_wine() {
  if [ ! -x "$wine" ]; then
    echo "wine-run.sh: wine64 not found (install Debian's wine64)" >&2
    exit 127
  fi
}

# make_prefix: the prefix made and set up once (the caller holds the lock).
make_prefix() {
  [ -f "$WINEPREFIX/.lm_focus_ready_3" ] && return 0
  "$wine" wineboot.exe --init
  "$wine" reg.exe add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
  "$wine" reg.exe add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
  "$wine" reg.exe delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f || true
  "$wine" reg.exe add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 0 /f || true
  "$wine" reg.exe add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /d '' /f
  "$wineserver" -w
  touch "$WINEPREFIX/.lm_focus_ready_3"
}

alive() { [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

# The session's files, beside the prefix: users (how many --start are
# open), display, xvfb.pid (only when this session started Xvfb),
# holder.pid (what keeps the desktop's holder waiting) and the FIFO.
session_open() {  # the caller holds the lock
  local state=$1
  [ -f "$state/users" ] && alive "$state/holder.pid"
}

start_session() {
  local prefix=$1 state=$1.session
  need_wine
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if session_open "$state"; then
    echo $(( $(cat "$state/users") + 1 )) >"$state/users"
    return 0
  fi
  end_session "$prefix"  # what a session that was not stopped left behind
  mkdir -p "$state"
  export WINEPREFIX=$prefix
  if [ -n "${DISPLAY:-}" ]; then
    echo "$DISPLAY" >"$state/display"
  else
    # Xvfb picks a free display and writes its number once it listens.
    setsid Xvfb -displayfd 8 -nolisten tcp "${screen[@]}" </dev/null >/dev/null 2>&1 8>"$state/displayfd" 9>&- &
    echo $! >"$state/xvfb.pid"
    local waited=0
    until [ -s "$state/displayfd" ]; do
      alive "$state/xvfb.pid" && [ "$waited" -lt 300 ] ||
        { echo "wine-run.sh: Xvfb did not start" >&2; return 1; }
      sleep 0.1
      waited=$((waited + 1))
    done
    echo ":$(head -n 1 "$state/displayfd")" >"$state/display"
  fi
  DISPLAY=$(cat "$state/display")
  export DISPLAY
  make_prefix </dev/null >/dev/null 2>&1 9>&-
  # The server and every background process get no output of anyone's.
  "$wineserver" -p </dev/null >/dev/null 2>&1 9>&-
  mkfifo "$state/fifo"
  setsid "$wine" cmd.exe <"$state/fifo" >/dev/null 2>&1 9>&- &
  setsid sleep infinity </dev/null >"$state/fifo" 2>/dev/null 9>&- &
  echo $! >"$state/holder.pid"
  # The desktop, started by a program that opens a window (rundll32's own,
  # hidden) and ends once the desktop is up; the holder, a program on that
  # desktop, keeps it open.
  "$wine" rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 9>&- || true
  echo 1 >"$state/users"
}

end_session() {  # the caller holds the lock
  local prefix=$1 state=$1.session
  [ -d "$state" ] || return 0
  if [ -f "$state/display" ]; then
    # The server is stopped while its display is still there.
    DISPLAY=$(cat "$state/display")
    export DISPLAY
  fi
  if alive "$state/holder.pid"; then kill "$(cat "$state/holder.pid")" 2>/dev/null || true; fi
  WINEPREFIX=$prefix "$wineserver" -k </dev/null >/dev/null 2>&1 9>&- || true
  WINEPREFIX=$prefix "$wineserver" -w </dev/null >/dev/null 2>&1 9>&- || true
  if alive "$state/xvfb.pid"; then
    local xvfb
    xvfb=$(cat "$state/xvfb.pid")
    kill "$xvfb" 2>/dev/null || true
    while kill -0 "$xvfb" 2>/dev/null; do sleep 0.05; done
  fi
  rm -rf "$state"
}

stop_session() {
  local prefix=$1 state=$1.session
  exec 9>"$prefix.lock"
  flock 9
  if session_open "$state" && [ "$(cat "$state/users")" -gt 1 ]; then
    echo $(( $(cat "$state/users") - 1 )) >"$state/users"
    return 0
  fi
  end_session "$prefix"
  # No session of ours: a prefix's server someone kept, if any, ends.
  WINEPREFIX=$prefix "$wineserver" -k </dev/null >/dev/null 2>&1 9>&- || true
  exec 9>&-
}

case ${1:-} in
  --screen)
    shift
    if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
    exec xvfb-run -a -s "${screen[*]}" "$@"
    ;;
  --start)
    start_session "$2"
    exit 0
    ;;
  --stop)
    stop_session "$2"
    exit 0
    ;;
  --session)
    prefix=$2
    shift 2
    start_session "$prefix"
    exec 9>&-
    trap 'stop_session "$prefix"; exit 130' INT TERM
    rc=0
    "$@" || rc=$?
    trap - INT TERM
    stop_session "$prefix"
    exit "$rc"
    ;;
esac

prefix=$1
shift
need_wine
export WINEPREFIX=$prefix
state=$prefix.session

# Outside a session: one for this program alone.
if ! { [ -f "$state/users" ] && alive "$state/holder.pid"; }; then
  if [ -z "${LM_WINE_RUN_OWN_SESSION:-}" ]; then
    LM_WINE_RUN_OWN_SESSION=1 exec "$0" --session "$prefix" "$0" "$prefix" "$@"
  fi
  echo "wine-run.sh: the Wine session for $prefix did not start" >&2
  exit 1
fi
unset LM_WINE_RUN_OWN_SESSION
[ -n "${DISPLAY:-}" ] || DISPLAY=$(cat "$state/display")
export DISPLAY
exec "$wine" "$@"
