#!/usr/bin/env bash
# The window program driven through the window system while it works, as a
# person would, under Xvfb with xdotool:
# - a refused setting's message belongs to the main window and closes with a
#   click on OK, with Enter, with Esc;
# - a long generation ends at a click on "Отмена" and at Esc (within a limit
#   that catches a hang; how fast is bench/cancel_bench's to say),
#   leaving the old list.txt and no temporary file;
# - clicks on the main window while a generation runs (before its dialog shows
#   and while it shows) are dropped, not run afterwards;
# - asked to end (SIGTERM on Linux, the end of the session under Wine) during
#   a generation, the program ends, leaving the old list.txt and no temporary file.
#   tests/gui_test.sh path/to/quorvant [RUNNER]   (RUNNER: tools/wine-run.sh for quorvant.exe)
# Exit 77 (skipped) only when Xvfb or xdotool is missing.
set -u
APP=$(readlink -f "$1")
RUNNER=${2:+$(readlink -f "$2")}
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/gui_drive.sh"
begin_drive work

# The places of the controls in the client area (the windows' fixed layout).
ESTEP1="210 55" EEND1="138 55" CBCOUNT2="43 96" EEND2="138 118"
BCHECK="50 156" BGENF="160 156" BGENB="250 156"

start_app() {
    if [ -n "$RUNNER" ]; then
        (cd "$DIR" && exec "$RUNNER" "$APP") >"$TOP/app.log" 2>&1 &
    else
        (cd "$DIR" && exec "$APP") >"$TOP/app.log" 2>&1 &
    fi
    app_pid=$!
    wait_main "$TOP/app.log"
    sleep 0.5
    locate_main
}

# The folder holds list.txt with $1 and nothing else, within $2 tenths of a
# second (a cancelled list's temporary file is removed in the background).
expect_old_list() {
    local files=""
    for _ in $(seq "$2"); do
        files=$(ls -A "$DIR" | tr '\n' ' ')
        [ "$files" = "list.txt " ] && break
        sleep 0.1
    done
    [ "$files" = "list.txt " ] && ok || fail_seen "$3: the folder holds [$files]"
    expect "$3: list.txt" "$1" "$(cat "$DIR/list.txt" 2>/dev/null)"
}

# How long a message or the progress dialog may take to close (at a cancel,
# the slowest, about 0.2 s on a quiet machine; bench/cancel_bench measures
# it) before it counts as hung: more than five times that; under Wine, its
# own bound.
close_bound=5000
[ -n "$RUNNER" ] && close_bound=$WINE_CLOSE_MS

start_app

# A refused setting: each action shows the message, owned by the main window
# (so it has no taskbar button of its own); OK, Enter and Esc close it.
type_at $ESTEP1 0
for case in "Bcheck click" "Bgenf Return" "Bgenb Escape"; do
    read -r button how <<<"$case"
    case $button in Bcheck) click_at $BCHECK ;; Bgenf) click_at $BGENF ;; Bgenb) click_at $BGENB ;; esac
    if msg=$(window Quorvant 30 "$main"); then
        ok
        expect "$button: the message's owner" "$main" "$(python3 "$(dirname "$0")/transient_for.py" "$msg")"
        sleep 0.3
        if [ "$how" = click ]; then
            # OK lies in the middle of the message's bottom row.
            eval "$(xdotool getwindowgeometry --shell "$msg" | grep -E '^(WIDTH|HEIGHT)=')"
            click_from_corner "$msg" $((WIDTH / 2)) 24
        else
            xdotool key "$how"
        fi
        gone "$msg" $close_bound && ok || fail_seen "$button: the message did not close by $how"
    else
        fail_seen "$button: no message for step 0"
    fi
done
[ -e "$DIR/list.txt" ] && fail "a refused setting wrote list.txt" || ok

# A list of about 20 billion lines: only a cancel ends it.
type_at $ESTEP1 1
type_at $EEND1 999999
click_at $CBCOUNT2
sleep 0.2
type_at $EEND2 999
printf 'old list\r\n' >"$DIR/list.txt"
old=$(cat "$DIR/list.txt")

for how in click Escape; do
    click_at $BGENF
    if progress=$(window Quorvant 30 "$main"); then
        ok
        sleep 1
        start=$(now_ms)
        if [ "$how" = click ]; then
            click_from_corner "$progress" 50 25  # "Отмена"
        else
            xdotool key Escape
        fi
        gone "$progress" $close_bound && ok ||
            fail_seen "the progress dialog did not close by $how within $(($(now_ms) - start)) ms"
    else
        fail_seen "no progress dialog"
    fi
    expect_old_list "$old" 30 "cancelled by $how"
done

# Clicks on the main window during a run are dropped: one made before the
# dialog shows, and two while it shows. After Esc nothing else runs.
click_at $BGENF
sleep 0.05
click_at $BCHECK
if progress=$(window Quorvant 30 "$main"); then
    sleep 0.5
    click_at $BCHECK
    click_at $BGENF
    sleep 0.5
    xdotool key Escape
    gone "$progress" $close_bound || fail_seen "the progress dialog did not close by Esc"
    sleep 1.5
    [ -z "$(others)" ] && ok || fail_seen "clicks made during the run ran afterwards: windows [$(others)]"
else
    fail_seen "no progress dialog"
fi
expect_old_list "$old" 30 "clicks during a run"

# The main window closed by the window system during a run, before the
# progress dialog shows and while it shows: the program ends, the old list
# stays. (Linux only: Wine on Xvfb has no window manager to send the close.)
if [ -z "$RUNNER" ]; then
    for when in 0.1 1; do
        click_at $BGENF
        sleep "$when"
        python3 "$(dirname "$0")/wm_close.py" "$main"
        ended=""
        start=$(now_ms)
        for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || { ended=yes; break; }; sleep 0.05; done
        if [ -n "$ended" ]; then
            ok
            { wait "$app_pid"; } 2>/dev/null
            expect "exit status after a close $when s into a run" 0 "$?"
        else
            fail_seen "the program did not end within $(($(now_ms) - start)) ms of a close $when s into a run"
            kill "$app_pid" 2>/dev/null
        fi
        app_pid=""
        expect_old_list "$old" 30 "closed $when s into a run"
        start_app
        type_at $EEND1 999999
        click_at $CBCOUNT2
        sleep 0.2
        type_at $EEND2 999
    done
fi

# Asked to end during a run.
click_at $BGENF
if progress=$(window Quorvant 30 "$main"); then
    ok
    sleep 0.5
    if [ -n "$RUNNER" ]; then
        # The end of the Windows session: every program is asked, then ended.
        (cd "$DIR" && timeout 30 "$RUNNER" wineboot --end-session) >/dev/null 2>&1
    else
        kill -TERM "$app_pid"
    fi
    ended=""
    start=$(now_ms)
    for _ in $(seq 150); do kill -0 "$app_pid" 2>/dev/null || { ended=yes; break; }; sleep 0.1; done
    if [ -n "$ended" ]; then
        { wait "$app_pid"; } 2>/dev/null
        status=$?
        app_pid=""
        # Windows ends the process itself once the session has ended.
        [ -n "$RUNNER" ] || expect "exit status after the end request" 0 "$status"
    else
        fail_seen "the program did not end within $(($(now_ms) - start)) ms of the end request"
    fi
else
    fail_seen "no progress dialog"
fi
expect_old_list "$old" 30 "ended during a run"

summary
