# Shell helpers for the tests that run the editor in a real SDL window under
# Xvfb and drive it with xdotool. Sourced by tests/*.sh, which then use:
#   xvfb_need TOOL...   skip (fail in CI) when a tool is missing
#   xvfb_start          start Xvfb on a free display and export DISPLAY
#   xvfb_find_window    wait for the editor's window, set `window`
#   xvfb_cleanup        the EXIT trap: ends the editor and Xvfb, removes `work`
# The caller sets `work` (a fresh directory) and `app_pid` (the editor).

work=${work:-}
app_pid=
xvfb_pid=
window=

# Skips the test (exit status 77), or fails it in CI, where every tool must
# be there.
xvfb_skip() {
    if [ "${CI:-}" = true ]; then echo "FAIL: $*"; exit 1; fi
    echo "SKIP: $*"
    exit 77
}

xvfb_need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || xvfb_skip "$tool is not installed (scripts/setup installs it)"
    done
}

xvfb_cleanup() {
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null
        sleep 1
        kill -9 "$app_pid" 2>/dev/null
    fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    if [ -n "${TANDREL_KEEP:-}" ]; then
        echo "kept $work"
    elif [ -n "$work" ]; then
        rm -rf "$work"
    fi
}

# Xvfb picks a display that no other server holds (-displayfd), so tests
# running side by side each get their own. The screen is `$1` (800x600
# unless named), which gives the editor a window of 640x400 (the screen at
# twice its size, the largest whole scale that fits there with a frame).
xvfb_start() {
    local number= size=${1:-800x600}
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        number=$(head -n 1 "$work/display" 2>/dev/null)
        [ -n "$number" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$number" ]; then
        kill "$xvfb_pid" 2>/dev/null
        xvfb_pid=
        xvfb_skip "no X server could be started: $(tail -n 3 "$work/xvfb.log")"
    fi
    # Recovery copies go to the test's own directory, never the user's.
    export DISPLAY=":$number" SDL_AUDIODRIVER=dummy XDG_STATE_HOME="$work/state"
}

# Waits for the editor's window (its title starts with "Tandrel") and checks
# its size (`$1`, 640x400 unless named).
xvfb_find_window() {
    local want=${1:-640x400}
    window=$(timeout 20 xdotool search --sync --name '^Tandrel' | head -n 1)
    [ -n "$window" ] || { echo "FAIL: no window"; cat "$work/app.log" 2>/dev/null; exit 1; }
    local geometry
    geometry=$(xdotool getwindowgeometry "$window")
    echo "$geometry" | grep -q "Geometry: $want" || { echo "FAIL: window is not $want: $geometry"; exit 1; }
}
