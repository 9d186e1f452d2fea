#!/usr/bin/env bash
# The editor in a real SDL window under Xvfb: the pointer is moved and keys
# are pressed with xdotool, a screenshot of the window must show the same
# screen as the scripted run of the same input (scaled), and SIGTERM ends the
# editor as Quit does, with exit status 0.
# Without an X server to start the test is skipped, except in CI.
set -u
tandrel=$(realpath "$1")

source "$(dirname "$0")/xvfb_lib.sh"
xvfb_need Xvfb xdotool import convert compare
work=$(mktemp -d)
trap xvfb_cleanup EXIT
xvfb_start

cd "$work"
"$tandrel" >"$work/app.log" 2>&1 &
app_pid=$!
xvfb_find_window

# Waits up to 20 s for the window's pixel (x, y) to have a colour.
wait_for_pixel() {
    local x=$1 y=$2 want=$3 got=
    for _ in $(seq 100); do
        import -window "$window" "$work/window.png" 2>/dev/null &&
            got=$(convert "$work/window.png" -format "%[pixel:p{$x,$y}]" info:)
        [ "$got" = "$want" ] && return 0
        sleep 0.2
    done
    echo "FAIL: window pixel ($x, $y) is $got, not $want"
    exit 1
}

# The start-up screen: the picture area is white.
wait_for_pixel 10 100 'srgb(255,255,255)'

# The same input as the script below: the pointer to screen (100, 100), TAB;
# then the picture area shows the priority screen (red).
xdotool mousemove --window "$window" 200 200
sleep 0.3
xdotool key --window "$window" Tab
wait_for_pixel 10 100 'srgb(170,0,0)'

printf 'move 100 100\nkey Tab\n' >"$work/script.txt"
"$tandrel" --play "$work/script.txt" --screenshot "$work/played.png" || { echo "FAIL: --play"; exit 1; }

# Scale the window back to 320x200 and compare, leaving out the pointer
# (drawn over the window at its position, never into the screen).
convert "$work/window.png" -filter point -sample 320x200 \
    -fill black -draw 'rectangle 98,98 112,120' "$work/window-small.png"
convert "$work/played.png" -fill black -draw 'rectangle 98,98 112,120' "$work/played-masked.png"
diff=$(compare -metric AE "$work/window-small.png" "$work/played-masked.png" null: 2>&1)
[ "$diff" = 0 ] || { echo "FAIL: window and scripted screen differ in $diff pixels"; exit 1; }

# The pointer is there: the window differs from the screen under it.
convert "$work/window.png" -filter point -sample 320x200 "$work/window-full.png"
diff=$(compare -metric AE "$work/window-full.png" "$work/played.png" null: 2>&1)
[ "$diff" != 0 ] || { echo "FAIL: no pointer drawn"; exit 1; }

kill -TERM "$app_pid"
wait "$app_pid"
status=$?
app_pid=
[ "$status" = 0 ] || { echo "FAIL: exit status $status after SIGTERM"; cat "$work/app.log"; exit 1; }
echo "PASS: window shows the screen scaled, SIGTERM quits with status 0"
