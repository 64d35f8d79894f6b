# Driving a window program under Xvfb as a person would, sourced by the GUI
# process tests: a display of its own, the program's windows by title, clicks
# at places of the main window's client area, and what a failure leaves to
# look at (the window list, the processes, a screenshot).
# The caller sets TOP (a scratch folder) and app_pid (the program) and sources
# checks.sh first.

xvfb_pid=""

# Ends the program and the display and removes TOP: the scripts' EXIT trap.
end_drive() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$TOP"
}

# The start of a driving script: skipped (77) without Xvfb or xdotool; TOP a
# scratch folder (made from the mktemp template $2, if given) holding the
# work folder $1, DIR; the program and the display ended and TOP removed at
# exit; the display started.
begin_drive() {
    local tool
    for tool in Xvfb xdotool; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (xvfb, xdotool)"; exit 77; }
    done
    TOP=$(mktemp -d ${2:+"$2"})
    DIR=$TOP/$1
    mkdir "$DIR"
    app_pid=""
    trap end_drive EXIT
    start_display || { echo "FAIL: Xvfb did not start"; exit 1; }
}

# Starts Xvfb on a display nobody uses and exports DISPLAY.
start_display() {
    # The server picks a free display itself and tells which, so two tests
    # started at once never share one. Without -noreset it starts afresh each
    # time its last client leaves and drops a client still connecting then:
    # a program started as an xdotool call ended could not reach its display.
    local told display=""
    told=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$told" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        display=$(head -n 1 "$told")
        [ -n "$display" ] && break
        sleep 0.1
    done
    rm -f "$told"
    [ -n "$display" ] || return 1
    export DISPLAY=":$display"
    for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}

# Waits for the program's main window and puts it in $main (the first start of
# a Wine prefix takes its time); without it the test ends, showing the
# program's output from the file $1.
wait_main() {
    if ! main=$(window Quorvant 900); then
        fail_seen "the main window did not appear"
        cat "$1"
        summary
        exit 1
    fi
}

# The newest visible window whose title is exactly $1, other than $3, waiting
# up to $2 tenths of a second.
window() {
    local id
    for _ in $(seq "$2"); do
        for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | sort -rn); do
            [ "$id" != "${3:-}" ] && { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    return 1
}

# Milliseconds since the epoch.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# How long a window may take to close under Wine on Xvfb before it counts as
# hung: with no window manager there, Wine waits 2 s for one when it hides a
# window (for the window's withdrawn state); five times that, and some.
WINE_CLOSE_MS=11000

# Whether window $1 is gone (not visible) within $2 milliseconds.
gone() {
    local end=$(($(now_ms) + $2))
    while xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1"; do
        [ "$(now_ms)" -ge "$end" ] && return 1
        sleep 0.01
    done
    return 0
}

# The visible windows other than the main window, by id.
others() {
    xdotool search --onlyvisible --name . 2>/dev/null | grep -vx "$main" | tr '\n' ' '
}

# Where the main window's client area starts: X, Y and the menu bar's height
# MENU (the client area is 171 pixels high).
locate_main() {
    eval "$(xdotool getwindowgeometry --shell "$main" | grep -E '^(X|Y|HEIGHT)=')"
    MENU=$((HEIGHT - 171))
}

# A click at x, y of the main window's client area.
click_at() {
    xdotool mousemove $((X + $1)) $((Y + MENU + $2)) click 1
}

# Keys to window $1, which takes the input first.
keys_to() {
    local id=$1
    shift
    xdotool windowfocus "$id" 2>/dev/null
    sleep 0.2
    xdotool key --delay 50 "$@"
}

# A click at x, y of window $1 counted from its right and bottom edges.
click_from_corner() {
    local wx wy ww wh
    eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=' |
        sed 's/^X=/wx=/; s/^Y=/wy=/; s/^WIDTH=/ww=/; s/^HEIGHT=/wh=/')"
    xdotool mousemove $((wx + ww - $2)) $((wy + wh - $3)) click 1
}

# Types $3 into the field at x, y of the client area, in place of its text.
type_at() {
    click_at "$1" "$2"
    sleep 0.2
    xdotool key ctrl+a
    xdotool type --delay 30 "$3"
    sleep 0.2
}

# What a failure leaves: the windows, the program's processes, a screenshot.
shots=0
diagnose() {
    echo "-- windows:"
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        echo "   $id [$(xdotool getwindowname "$id" 2>/dev/null)]" \
            "$(xdotool getwindowgeometry "$id" 2>/dev/null | tr -s ' \n' ' ')"
    done
    echo "-- processes:"
    ps -eo pid,ppid,stat,etime,args | grep -E 'quorvant|wine|Xvfb' | grep -v grep | sed 's/^/   /'
    shots=$((shots + 1))
    local shot=${GUI_SHOTS:-${TMPDIR:-/tmp}}/gui-failure-$$-$shots.png
    if command -v import >/dev/null && import -window root "$shot" 2>/dev/null; then
        echo "-- screenshot: $shot"
    fi
}

# A failure, with what there is to see.
fail_seen() {
    fail "$@"
    diagnose
}
