#!/usr/bin/env bash
# The window's close button with unsaved changes, in the real window under
# Xvfb: the editor asks instead of ending; Esc goes back to the picture, and
# the title keeps its mark; closed again, Y saves to the picture's file and
# the editor ends with status 0, its recovery copy removed.
#   window_close_question_test.sh TANDREL WM_CLOSE
# Without an X server to start the test is skipped, except in CI.
set -u
tandrel=$(realpath "$1")
wm_close=$(realpath "$2")

source "$(dirname "$0")/xvfb_lib.sh"
xvfb_need Xvfb xdotool
work=$(mktemp -d)
trap xvfb_cleanup EXIT
xvfb_start

cd "$work"
# A light blue fill and a line; the editor adds the visual colour red.
printf '\xf0\x09\xf8\x00\x00\xf0\x0e\xf6\x00\x00\x9f\xa7\xff' >PICTURE.1
"$tandrel" PICTURE.1 >"$work/app.log" 2>&1 &
app_pid=$!
xvfb_find_window

# Waits up to 20 s for the window's title.
wait_for_title() {
    local got=
    for _ in $(seq 100); do
        got=$(xdotool getwindowname "$window" 2>/dev/null)
        [ "$got" = "$1" ] && return 0
        sleep 0.2
    done
    echo "FAIL: the title is \"$got\", not \"$1\""
    cat "$work/app.log"
    exit 1
}

running() { kill -0 "$app_pid" 2>/dev/null; }

wait_for_title "Tandrel — PICTURE.1"
# The red of the palette: screen (42, 193), twice that in the window.
xdotool mousemove --window "$window" 84 386 click 1
wait_for_title "Tandrel — PICTURE.1 *"
copy="$work/state/tandrel/recovery-$app_pid.pic"
[ -f "$copy" ] || { echo "FAIL: no recovery copy $copy"; exit 1; }

"$wm_close" "$window"
sleep 1
running || { echo "FAIL: the editor ended without asking"; cat "$work/app.log"; exit 1; }
xdotool key --window "$window" Escape
sleep 1
running || { echo "FAIL: the editor ended after Esc"; exit 1; }
wait_for_title "Tandrel — PICTURE.1 *"
cmp -s PICTURE.1 <(printf '\xf0\x09\xf8\x00\x00\xf0\x0e\xf6\x00\x00\x9f\xa7\xff') ||
    { echo "FAIL: the file changed before Y"; exit 1; }

"$wm_close" "$window"
sleep 1
xdotool key --window "$window" y
status=
for _ in $(seq 100); do
    running || { wait "$app_pid"; status=$?; break; }
    sleep 0.1
done
[ -n "$status" ] || { echo "FAIL: the editor still runs 10 s after Y"; exit 1; }
app_pid=
[ "$status" = 0 ] || { echo "FAIL: exit status $status"; cat "$work/app.log"; exit 1; }
cmp PICTURE.1 <(printf '\xf0\x09\xf8\x00\x00\xf0\x0e\xf6\x00\x00\x9f\xa7\xf0\x04\xff') ||
    { echo "FAIL: PICTURE.1 is not the picture with the red colour:"; xxd PICTURE.1; exit 1; }
[ ! -e "$copy" ] || { echo "FAIL: the recovery copy stays after a normal end"; exit 1; }
echo "PASS: the close button asks; Esc goes back; Y saves and ends with status 0"
