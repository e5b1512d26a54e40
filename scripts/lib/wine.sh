# Wine for the Windows tests: a fresh private prefix and home, its server kept up for the whole
# run, and the settings the window tests rely on. Sourced by scripts/test after ui_start_xvfb.

command -v ui_log >/dev/null 2>&1 || ui_log() { printf '%s\n' "$*" >&2; }

# Prepares and starts Wine; exports WINEPREFIX, HOME, WINEDEBUG, WINEDLLOVERRIDES. Everything is
# removed on exit, before the EXIT trap that was set already (e.g. the one that stops Xvfb) runs.
ui_prepare_wine() {
    local wine_dir
    wine_dir=$(mktemp -d "${TMPDIR:-/tmp}/ui-wine.XXXXXX")
    UI_WINE_DIR=$wine_dir
    # A new prefix links Documents and Downloads into $HOME: keep the real home out of it.
    mkdir -p "$wine_dir/home" "$wine_dir/prefix"
    export WINEPREFIX=$wine_dir/prefix
    export HOME=$wine_dir/home
    export WINEARCH=win64
    export WINEDEBUG=-all
    # No .NET or Gecko installer dialogs in a fresh prefix.
    export WINEDLLOVERRIDES="mscoree,mshtml="

    local previous
    previous=$(trap -p EXIT)
    UI_WINE_PREVIOUS_EXIT_TRAP=
    if [ -n "$previous" ]; then
        # `trap -p` prints a quoted `trap -- 'command' EXIT`: the command is the third word.
        eval "set -- $previous"
        UI_WINE_PREVIOUS_EXIT_TRAP=$3
    fi
    trap 'ui_stop_wine; eval "$UI_WINE_PREVIOUS_EXIT_TRAP"' EXIT

    ui_log "preparing a Wine prefix in $WINEPREFIX"
    # A persistent server makes every later start fast (well under a second instead of seconds).
    wineserver -p
    if ! wineboot -i >/dev/null 2>&1; then
        ui_log "error: wineboot -i failed for $WINEPREFIX: run it by hand with WINEDEBUG unset to see why"
        return 1
    fi
    # Unmanaged windows: Wine draws their captions, needs no window manager and so has no 2 s
    # wait at every GUI exit, and the display stays as the X11 tests want it (no window manager).
    # The window tests expect 96 DPI unless they set another.
    if ! wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 \
        || ! wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1; then
        ui_log "error: could not write the Wine registry of $WINEPREFIX (wine reg add failed)"
        return 1
    fi
    # The desktop process wineboot started ends about 10 s after the last program, and a new
    # one waits 10 s for the RPC service here; ctest ends it with each test that started it,
    # so every later window would wait again. A console idling on an open pipe keeps the
    # desktop up for the whole run (no window; it ends with the server).
    setsid bash -c 'sleep infinity | wine cmd.exe /k' </dev/null >/dev/null 2>&1 &
    UI_WINE_KEEPER_PID=$!
}

# Stops this prefix's server and removes the prefix; safe to call twice.
ui_stop_wine() {
    [ -n "${UI_WINE_DIR:-}" ] || return 0
    if [ -n "${UI_WINE_KEEPER_PID:-}" ]; then
        kill -- "-$UI_WINE_KEEPER_PID" 2>/dev/null || true
        UI_WINE_KEEPER_PID=
    fi
    # Wait for the server to end: it writes the registry into the prefix as it goes.
    wineserver -k >/dev/null 2>&1 || true
    timeout 10 wineserver -w >/dev/null 2>&1 || true
    # The server's socket folder outlives it, as TMPDIR/wine-XXXXXX/server-DEVICE-INODE, named
    # after the prefix's folder: this prefix's goes too, and its parent once empty.
    local device inode socket_dir
    if read -r device inode < <(stat -c '%D %i' "$WINEPREFIX" 2>/dev/null); then
        for socket_dir in "${TMPDIR:-/tmp}"/wine-*/"$(printf 'server-%s-%x' "$device" "$inode")"; do
            [ -d "$socket_dir" ] || continue
            rm -rf "$socket_dir"
            rmdir "$(dirname "$socket_dir")" 2>/dev/null || true
        done
    fi
    rm -rf "$UI_WINE_DIR"
    UI_WINE_DIR=
}
