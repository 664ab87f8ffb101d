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

# Xvfb picks a free display and writes its number to the pipe.
mkfifo "$scratch/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
if ! read -r -t 20 number <"$scratch/display"; then
    echo "run-under-wm: Xvfb did not start" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$number"
# The window manager's settings and caches stay in the scratch folder.
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
wm=$!
# The window manager is up once it has named itself on the root window (EWMH's supporting-WM
# check); a window shown before that is adopted later and keeps a size chosen without a frame.
# On a busy machine that takes far longer than a fixed sleep allowed.
for _ in $(seq 1 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        break
    fi
    if ! kill -0 "$wm" 2>/dev/null; then
        echo "run-under-wm: openbox did not start" >&2
        cat "$scratch/openbox.log" >&2
        exit 1
    fi
    sleep 0.1
done
QT_QPA_PLATFORM=xcb "$@"
