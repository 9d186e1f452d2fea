#!/usr/bin/env bash
# A whole editing session in the real SDL window under Xvfb, driven with
# xdotool as a user would: started with a background image, it picks
# colours, draws with Line, Pen, Step, Fill and Brush, toggles TAB and F10,
# steps back with Left and inserts a line there, saves through the dialog into
# a fresh directory, starts a new picture, loads the file back, views the
# data and quits through the menu.
#
# The session is written once, as a list of steps; from it come both the
# script of a `--play` run and the xdotool input of the window. After every
# step the window, scaled back to 320x200 (the text screens are 640x400
# already) and with the pointer masked, must show exactly the screen of the
# scripted run at the same point; waiting for that screen is also how the
# test knows the editor has taken the step. At the end the saved file must
# hold the codes below and the editor must have ended with status 0.
# Without an X server to start the test is skipped, except in CI.
set -u
tandrel=$(realpath "$1")
source "$(dirname "$0")/xvfb_lib.sh"
xvfb_need Xvfb xdotool import convert compare identify od
work=$(mktemp -d)
trap xvfb_cleanup EXIT

# One step a line: `click X Y [right]`, `move X Y`, `key NAME` (the script's
# key names), `type TEXT`, `wait MS` (time passes with no input), or
# `quit NAME`, the key that ends the editor.
# X and Y are screen pixels; picture pixel (px, py) lies at (2px, py + 9),
# palette colour c at (9c + 6, 193).
session=(
    "click 15 193         # visual colour 1: F0 01"
    "click 51 193 right   # priority colour 5: F2 05"
    "key L"
    "click 20 20          # the anchor, picture (10, 11)"
    "move 300 20          # the rubber band follows the pointer"
    "click 300 20         # F6 0A 0B 96 0B"
    "click 300 150        # 96 8D"
    "click 20 150         # 0A 8D"
    "click 20 20          # 0A 0B: a closed box"
    "key P"
    "click 60 100         # the anchor, picture (30, 91)"
    "click 80 90          # (10, -10) is cut to (6, -7): F7 1E 5B 6F"
    "click 60 100         # from (36, 84): (-6, 7), E7"
    "key S"
    "click 200 40         # the anchor, picture (100, 31)"
    "click 240 50         # wider than high: across first, F5 64 1F 78"
    "click 250 80         # then down to y 71: 47"
    "click 200 100        # then across to x 100: 64"
    "click 123 193        # visual colour 13: F0 0D"
    "key F"
    "click 160 130        # inside the box: F8 50 79"
    "click 87 193         # visual colour 9: F0 09"
    "click 182 193        # solid brush"
    "click 204 193        # size 1"
    "click 204 193        # size 2"
    "click 171 193        # square"
    "key B"
    "click 100 160        # F9 12 FA 32 97"
    "click 280 40         # 8C 1F"
    "key Tab              # the priority screen"
    "key F10              # with the background through its unpainted pixels"
    "key Tab              # the visual screen, with the background"
    "key Left             # back in front of the brush plots"
    "click 42 193         # visual colour 4: F0 04, inserted"
    "key L"
    "click 40 170"
    "click 300 170        # F6 14 A1 96 A1, inserted"
    "key End              # the whole picture again, as it is saved"
    "key Esc              # the menu"
    "key Right"
    "key Down"
    "key Enter            # File, Save Picture"
    "type \\OUT"
    "key Enter            # no pictures in OUT: a new name"
    "type 5"
    "key Enter            # saved as OUT/PICTURE.5"
    "wait 2000            # the note of the save goes"
    "key Esc"
    "key Right"
    "key Enter            # File, New Picture"
    "key Esc"
    "key Right"
    "key Down"
    "key Down"
    "key Enter            # File, Load Picture"
    "key Enter            # in OUT, which is current now"
    "key Enter            # PICTURE.5, loaded"
    "key Esc"
    "key Right"
    "key Right"
    "key Enter            # View, View Data"
    "key Esc"
    "key Esc"
    "key Right"
    "key Down"
    "key Down"
    "key Down"
    "quit Enter           # File, Quit"
)
# The codes that the session stores, in the order of the file: the line
# drawn after Left stands in front of the brush plots.
expected_file="F0 01 F2 05 F6 0A 0B 96 0B 96 8D 0A 8D 0A 0B F7 1E 5B 6F E7 F5 64 1F 78 47 64
               F0 0D F8 50 79 F0 09 F9 12 F0 04 F6 14 A1 96 A1 FA 32 97 8C 1F FF"
# The number of the step whose comment says `$1`.
step_number() {
    local i
    for i in "${!session[@]}"; do
        case ${session[$i]} in *"# $1"*) echo $((i + 1)); return ;; esac
    done
}
# The steps whose screens must show the same picture: drawn, and loaded back.
drawn_step=$(step_number "the whole picture again") loaded_step=$(step_number "PICTURE.5, loaded")

# Splits a step into `verb`, `a`, `b`, `c`, `text` (all after the verb) and
# `words` (the step without its comment).
step_words() {
    words=${1%%#*}
    words=${words%"${words##*[! ]}"}
    read -r verb a b c <<<"$words"
    text=${words#*"$verb" }
}

# The tracing image: 320x168, run-length encoded, 8 columns by 8 rows of
# blocks in 64 colours, with a 256-colour palette block.
write_background() {
    local header row run y s palette i
    header='\x0a\x05\x01\x08\0\0\0\0\x3f\x01\xa7\x00'
    for ((i = 12; i < 65; i++)); do header+='\0'; done
    header+='\x01\x40\x01'
    for ((i = 68; i < 128; i++)); do header+='\0'; done
    printf "$header" >"$1"
    for ((y = 0; y < 168; y++)); do
        row=
        for ((s = 0; s < 8; s++)); do
            printf -v run '\\xe8\\x%02x' $(((y / 21) * 8 + s))  # 40 pixels of one colour
            row+=$run
        done
        printf "$row" >>"$1"
    done
    palette='\x0c'
    for ((i = 0; i < 256; i++)); do
        printf -v run '\\x%02x\\x%02x\\x%02x' $(((i % 8) * 32 + 16)) $(((i / 8 % 8) * 32 + 16)) $((255 - i / 2))
        palette+=$run
    done
    printf "$palette" >>"$1"
}

# The --play script: the session's input with a screenshot after every step
# (and, for a click, after the pointer has come and after the press).
write_script() {
    local i=0 step
    echo "move $px $py"
    echo "screenshot steps/start.png"
    for step in "${session[@]}"; do
        i=$((i + 1))
        step_words "$step"
        case $verb in
            click)
                echo "move $a $b"
                echo "screenshot steps/$i-moved.png"
                echo "press ${c:-left}"
                echo "screenshot steps/$i.png"
                echo "release" ;;
            move) echo "move $a $b"; echo "screenshot steps/$i.png" ;;
            key) echo "key $a"; echo "screenshot steps/$i.png" ;;
            type) echo "type $text"; echo "screenshot steps/$i.png" ;;
            quit) echo "key $a" ;;
            wait) echo "wait $a"; echo "screenshot steps/$i.png" ;;
            *) echo "bad step: $step" >&2; exit 1 ;;
        esac
    done
}

# The pointer's position on the screen, for the mask. Xvfb starts it in the
# middle of its screen, which is the middle of the editor's (centred) window.
px=160 py=100

# True when the window shows the screen `$1`: scaled back to the screen's
# size and with the pointer's rectangle blacked out in both.
shows() {
    local expected=$1 size scale=1 mask diff
    size=$(identify -format '%wx%h' "$expected")
    [ "$size" = 640x400 ] && scale=2
    mask="rectangle $(((px - 1) * scale)),$(((py - 1) * scale)) $(((px + 11) * scale - 1)),$(((py + 14) * scale - 1))"
    import -window "$window" "$work/window.png" 2>/dev/null || return 1
    convert "$work/window.png" -filter point -sample "$size" -fill black -draw "$mask" "$work/window-masked.png" &&
        convert "$expected" -fill black -draw "$mask" "$work/expected-masked.png" || return 1
    diff=$(compare -metric AE "$work/window-masked.png" "$work/expected-masked.png" null: 2>&1)
    [ "$diff" = 0 ]
}

# Waits up to 60 s for the window to show the screen `$1`.
wait_for() {
    local expected=$1 what=$2 deadline=$((SECONDS + 60))
    until shows "$expected"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "FAIL: after $what the window does not show $(basename "$expected") of the scripted run" \
                "($(compare -metric AE "$work/window-masked.png" "$work/expected-masked.png" null: 2>&1) pixels differ)"
            cp "$work/window.png" "$work/window-at-failure.png"
            exit 1
        fi
        kill -0 "$app_pid" 2>/dev/null || { echo "FAIL: the editor ended during $what"; cat "$work/app.log"; exit 1; }
        sleep 0.1
    done
}

xdotool_key() {
    case $1 in
        Esc) echo Escape ;;
        Enter) echo Return ;;
        Backspace) echo BackSpace ;;
        Del) echo Delete ;;
        PgUp) echo Prior ;;
        PgDn) echo Next ;;
        Space) echo space ;;
        *) echo "$1" ;;
    esac
}

press_key() {
    if [ ${#1} = 1 ]; then
        xdotool type -- "$1"
    else
        xdotool key "$(xdotool_key "$1")"
    fi
}

cd "$work"
mkdir steps out
write_background back.pcx
write_script >session.txt

# The scripted run, in the same directory as the window's so that the
# dialogs show the same paths; its saved picture is kept aside.
"$tandrel" --play session.txt back.pcx >play.log 2>&1
status=$?
[ "$status" = 0 ] || { echo "FAIL: --play ended with status $status"; cat play.log; exit 1; }
mv out played-out
mkdir out

xvfb_start
"$tandrel" back.pcx >app.log 2>&1 &
app_pid=$!
xvfb_find_window
# The pointer starts where the script's first move puts it.
eval "$(xdotool getmouselocation --shell)"
pointer_x=$X pointer_y=$Y
eval "$(xdotool getwindowgeometry --shell "$window")"
if [ $(((pointer_x - X) / 2)) != "$px" ] || [ $(((pointer_y - Y) / 2)) != "$py" ]; then
    echo "FAIL: the pointer starts at ($pointer_x, $pointer_y), the window at ($X, $Y):" \
        "not at screen point ($px, $py)"
    exit 1
fi

wait_for steps/start.png "start-up"
i=0
for step in "${session[@]}"; do
    i=$((i + 1))
    step_words "$step"
    what="step $i ($words)"
    case $verb in
        click)
            px=$a py=$b
            xdotool mousemove --window "$window" $((2 * a + 1)) $((2 * b + 1))
            wait_for "steps/$i-moved.png" "the move of $what"
            button=1
            [ "${c:-}" = right ] && button=3
            xdotool mousedown "$button"
            # A press is held until its effect shows; one that changes
            # nothing on the screen (the first point of a line) for a while.
            if [ "$(compare -metric AE "steps/$i-moved.png" "steps/$i.png" null: 2>&1)" = 0 ]; then
                sleep 0.3
            fi
            wait_for "steps/$i.png" "the press of $what"
            xdotool mouseup "$button" ;;
        move)
            px=$a py=$b
            xdotool mousemove --window "$window" $((2 * a + 1)) $((2 * b + 1))
            wait_for "steps/$i.png" "$what" ;;
        key)
            press_key "$a"
            # A screen that lasts a while (a save's note) is compared after
            # the wait that follows it.
            case ${session[$i]:-} in wait*) continue ;; esac
            wait_for "steps/$i.png" "$what" ;;
        wait)
            sleep "$((a / 1000))"
            wait_for "steps/$i.png" "$what" ;;
        type)
            xdotool type --delay 50 -- "$text"
            wait_for "steps/$i.png" "$what" ;;
        quit)
            press_key "$a" ;;
    esac
done

# Quit ends the editor at once, with status 0.
for _ in $(seq 300); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && { echo "FAIL: the editor did not end after Quit"; exit 1; }
wait "$app_pid"
status=$?
app_pid=
[ "$status" = 0 ] || { echo "FAIL: exit status $status after Quit"; cat app.log; exit 1; }

# The saved file holds the codes drawn, and only in the fresh directory.
want=$(echo $expected_file | tr 'A-F' 'a-f')
for run in out played-out; do
    [ "$(ls "$run")" = PICTURE.5 ] || { echo "FAIL: $run holds: $(ls "$run")"; exit 1; }
    got=$(od -An -v -tx1 "$run/PICTURE.5" | xargs)
    [ "$got" = "$want" ] || { echo "FAIL: $run/PICTURE.5 holds $got, not $want"; exit 1; }
done

# The picture loaded back looks as it did when it was saved.
for s in $drawn_step $loaded_step; do
    convert "steps/$s.png" -crop 320x168+0+9 +repage "steps/$s-picture.png"
done
diff=$(compare -metric AE "steps/$drawn_step-picture.png" "steps/$loaded_step-picture.png" null: 2>&1)
[ "$diff" = 0 ] || { echo "FAIL: the loaded picture differs from the saved one in $diff pixels"; exit 1; }

echo "PASS: ${#session[@]} steps in the window showed the scripted screens; the file and the exit status are right"
