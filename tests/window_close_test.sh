#!/usr/bin/env bash
# Closing the editor's window ends it as Quit does, with exit status 0,
# every time: the window is destroyed from outside (as a window manager or
# xdotool windowclose does) at different moments after it appears, and the
# program must neither die of an X error about the missing window nor hang.
# Without an X server to start the test is skipped, except in CI.
set -u
tandrel=$(realpath "$1")
closes=${2:-8}

source "$(dirname "$0")/xvfb_lib.sh"
xvfb_need Xvfb xdotool
work=$(mktemp -d)
trap xvfb_cleanup EXIT
xvfb_start

cd "$work"
for i in $(seq "$closes"); do
    "$tandrel" >"$work/app.log" 2>&1 &
    app_pid=$!
    window=$(timeout 20 xdotool search --sync --name '^Tandrel' | head -n 1)
    [ -n "$window" ] || { echo "FAIL: no window (close $i)"; cat "$work/app.log"; exit 1; }
    # At once, or after the first frames and events have come and gone.
    case $((i % 3)) in
        1) sleep 0.05 ;;
        2) sleep 0.3 ;;
    esac
    xdotool windowclose "$window"
    status=
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid"; status=$?; break; }
        sleep 0.1
    done
    [ -n "$status" ] || { echo "FAIL: the editor still runs 10 s after close $i"; exit 1; }
    app_pid=
    if [ "$status" != 0 ] || grep -q 'X Error' "$work/app.log"; then
        echo "FAIL: close $i ended with status $status"
        cat "$work/app.log"
        exit 1
    fi
done
echo "PASS: $closes closes, each ending with status 0"
