#!/usr/bin/env bash
# Runs a program on a virtual X screen (Xvfb) of WIDTHxHEIGHT under a real window manager
# (openbox), so that windows get the frame, the title bar and the placement a desktop gives them.
# Usage: run-under-wm.sh WIDTHxHEIGHT PROGRAM [ARGS...]
set -u
size=$1
shift
for tool in Xvfb openbox xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "run-under-wm: $tool is missing (bash scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

scratch=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the pipe; openbox is up once it has named
# itself on the root window (EWMH's supporting-WM check): a window shown before that is adopted
# later and keeps a size chosen without a frame, and on a busy machine that takes far longer than
# a fixed sleep allowed. Two servers started at once can race for one display number, so that
# the loser's window manager finds no display: then this one starts again.
start_screen() {
    rm -f "$scratch/display"
    mkfifo "$scratch/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$scratch/display" \
        >"$scratch/xvfb.log" 2>&1 &
    xvfb=$!
    if ! read -r -t 20 number <"$scratch/display"; then
        echo "run-under-wm: Xvfb did not start" >&2
        cat "$scratch/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$number"
    openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
    wm=$!
    for _ in $(seq 1 200); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
            return 0
        fi
        if ! kill -0 "$wm" 2>/dev/null; then
            echo "run-under-wm: openbox did not start" >&2
            cat "$scratch/openbox.log" >&2
            return 1
        fi
        sleep 0.1
    done
    return 0
}

# The window manager's settings and caches stay in the scratch folder.
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
started=""
for attempt in 1 2 3; do
    if start_screen; then
        started=yes
        break
    fi
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    wm=""
    xvfb=""
    echo "run-under-wm: starting the screen again (attempt $attempt failed)" >&2
done
[ -n "$started" ] || exit 1
QT_QPA_PLATFORM=xcb "$@"
