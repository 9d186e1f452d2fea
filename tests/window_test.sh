#!/usr/bin/env bash
# The editor in a real SDL window under Xvfb: the pointer is moved and keys
# are pressed with xdotool, a screenshot of the window must show the same
# screen as the scripted run of the same input (scaled), and SIGTERM ends the
# editor as Quit does, with exit status 0.
# Without an X server to start the test is skipped, except in CI.
set -u
tandrel=$(realpath "$1")

skip() {
    if [ "${CI:-}" = true ]; then echo "FAIL: $*"; exit 1; fi
    echo "SKIP: $*"; exit 77
}
for tool in Xvfb xdotool convert compare; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done

work=$(mktemp -d)
xvfb_pid= app_pid=
cleanup() {
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null
        sleep 1
        kill -9 "$app_pid" 2>/dev/null
    fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    if [ -n "${TANDREL_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

display=
for n in $(seq 90 130); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
    xvfb_pid=
done
[ -n "$display" ] || skip "no X server could be started"
export DISPLAY=$display SDL_AUDIODRIVER=dummy

cd "$work"
"$tandrel" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --name '^Tandrel$' | head -n 1)
[ -n "$window" ] || { echo "FAIL: no window"; cat "$work/app.log"; exit 1; }
geometry=$(xdotool getwindowgeometry "$window")
echo "$geometry"
echo "$geometry" | grep -q 'Geometry: 640x400' || { echo "FAIL: window is not 640x400"; exit 1; }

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
