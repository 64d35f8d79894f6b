#!/usr/bin/env bash
# The list window keeps every line of the list it shows, the real program
# driven under Xvfb with xdotool as an ordinary user (nobody, through setpriv):
# - list.txt emptied behind the window (echo x> list.txt): "Копировать Все"
#   puts the list as generated on the clipboard, every line, and a save
#   writes it whole;
# - "Сохранить" over list.txt itself, whose group the user is not in (the
#   group cannot be kept, so the file is written in place): every line
#   saved, with the key typed;
# - a list.txt the user may write but not read: written, and an error shown
#   at once (it is never opened by its name to be read back).
#   tests/list_keeps_test.sh path/to/quorvant path/to/quorvant-gen
# Exit 77 (skipped) without Xvfb, xdotool, xclip, setpriv, or when not run as
# root (another user is needed).
set -u
APP=$(readlink -f "$1")
GEN=$(readlink -f "$2")
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/gui_drive.sh"
for tool in xclip setpriv; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root, to run the program as another user"; exit 77; }
id nobody >/dev/null 2>&1 || { echo "SKIP: no user nobody"; exit 77; }
begin_drive shared /var/tmp/quorvant-keeps.XXXXXX
chmod 755 "$TOP"
# The user's folder, and in it the user's list.txt with a group the user is
# not in (as a shared folder leaves it): a new file could not keep that
# group, so list.txt is written in place.
chown nobody "$DIR"
touch "$DIR/list.txt"
chown nobody:root "$DIR/list.txt"
HOMEDIR=$TOP/home
mkdir -p "$HOMEDIR" && chown nobody "$HOMEDIR"
# A copy of the program where the user may run it, whatever the build
# folder's permissions.
cp "$APP" "$TOP/quorvant" && chmod 755 "$TOP/quorvant"

EEND1="138 55" BGENF="160 156"
LINES=999999
(cd "$DIR" && exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env HOME="$HOMEDIR" XDG_RUNTIME_DIR= "$TOP/quorvant") >"$TOP/app.log" 2>&1 &
app_pid=$!
wait_main "$TOP/app.log"
# The main window to the screen's top, out of the list window's way.
xdotool windowmove "$main" 0 0
sleep 0.5
locate_main

# The list as the generator writes it, by the same user's rules.
"$GEN" --end1 $LINES --crlf >"$TOP/want.txt"

# Waits up to $2 tenths of a second for file $1 to have $3 bytes.
wait_size() {
    for _ in $(seq "$2"); do
        [ "$(stat -c %s "$1" 2>/dev/null)" = "$3" ] && return 0
        sleep 0.1
    done
    return 1
}

# The list window's context menu at the view, then item $1 (keys from its top).
menu_item() {
    local pad
    pad=$(window "Quorvant - List" 50) || { fail_seen "no list window"; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$pad" | grep -E '^(X|Y)=' | sed 's/^X=/px=/; s/^Y=/py=/')"
    xdotool mousemove $((px + 200)) $((py + 200)) click 3
    sleep 0.5
    xdotool key $1
    sleep 0.3
}

# "Сохранить" to the name $1. A menu asked for while the program is busy
# may go unanswered: then once more.
save_as() {
    local dialog=""
    for _ in 1 2; do
        menu_item "Up Return" || return 1
        dialog=$(window "Сохранить список" 50) && break
    done
    [ -n "$dialog" ] || { fail_seen "no save dialog"; return 1; }
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 5 "$1"
    xdotool key Return
    gone "$dialog" 5000 || fail_seen "the save dialog did not close"
}

# Clicks in the list view, then keys $@.
view_keys() {
    local pad
    pad=$(window "Quorvant - List" 50) || return 1
    eval "$(xdotool getwindowgeometry --shell "$pad" | grep -E '^(X|Y)=' | sed 's/^X=/px=/; s/^Y=/py=/')"
    xdotool mousemove $((px + 200)) $((py + 100)) click 1
    sleep 0.2
    xdotool key "$@"
    sleep 0.3
}

size=$(stat -c %s "$TOP/want.txt")
type_at $EEND1 $LINES
click_at $BGENF
if wait_size "$DIR/list.txt" 300 "$size" && pad=$(window "Quorvant - List" 300); then
    ok
    xdotool windowmove "$pad" 440 200
    sleep 0.5
    expect "list.txt's group" root "$(stat -c %G "$DIR/list.txt")"

    # list.txt emptied behind the window: the window keeps its list.
    echo x >"$DIR/list.txt"
    view_keys ctrl+End Page_Up
    xclip -i -selection clipboard </dev/null
    for _ in 1 2; do
        menu_item "Down Down Return"
        xclip -o -selection clipboard >"$TOP/clip.txt" 2>/dev/null
        [ -s "$TOP/clip.txt" ] && break
    done
    # The clipboard holds the list with its breaks; the last line has none.
    head -c -2 "$TOP/want.txt" | cmp -s - "$TOP/clip.txt" && ok ||
        fail_seen "Копировать Все after list.txt was emptied: $(wc -l <"$TOP/clip.txt") lines, $(grep -c $'^\r$' "$TOP/clip.txt") empty"
    save_as "$DIR/saved.txt"
    if wait_size "$DIR/saved.txt" 300 "$size"; then
        cmp -s "$TOP/want.txt" "$DIR/saved.txt" && ok ||
            fail_seen "saved after list.txt was emptied: $(grep -c $'^\r$' "$DIR/saved.txt") empty lines"
    else
        fail_seen "saved after list.txt was emptied: $(stat -c %s "$DIR/saved.txt" 2>/dev/null) bytes"
    fi
    [ -n "${GUI_SHOTS:-}" ] && import -window root "$GUI_SHOTS/list-keeps.png"

    # Generated again, a key typed at the start, and saved over list.txt,
    # which is written in place.
    # A click that comes while the save still ends (its sync, on a busy
    # machine) is dropped with the rest of the input then: once more.
    for _ in 1 2 3; do
        click_at $BGENF
        wait_size "$DIR/list.txt" 100 "$size" && break
    done
    [ "$(stat -c %s "$DIR/list.txt")" = "$size" ] && ok || fail_seen "the second list: $(stat -c %s "$DIR/list.txt")"
    sleep 0.5
    view_keys ctrl+Home x
    save_as "$DIR/list.txt"
    if wait_size "$DIR/list.txt" 300 $((size + 1)); then
        ok
        { printf x; cat "$TOP/want.txt"; } | cmp -s - "$DIR/list.txt" && ok ||
            fail_seen "saved over list.txt: $(grep -c $'^\r$' "$DIR/list.txt") empty lines"
        expect "list.txt's group after the save" root "$(stat -c %G "$DIR/list.txt")"
    else
        fail_seen "saved over list.txt: $(stat -c %s "$DIR/list.txt") bytes"
    fi

    # A list.txt the user may write but not read: written in place, then
    # never opened by its name to read it back: the error shows at once and
    # the window takes input again.
    chmod 0200 "$DIR/list.txt"
    for _ in 1 2 3; do
        click_at $BGENF
        wait_size "$DIR/list.txt" 100 "$size" && break
    done
    cmp -s "$TOP/want.txt" "$DIR/list.txt" && ok ||
        fail_seen "the unreadable list.txt does not hold the list: $(stat -c %s "$DIR/list.txt") bytes"
    # The error's message: the window besides the main one.
    if box=$(window Quorvant 50 "$main"); then
        ok
        sleep 0.3
        [ -n "${GUI_SHOTS:-}" ] && import -window root "$GUI_SHOTS/list-keeps-unreadable.png"
        xdotool key --window "$box" Return 2>/dev/null || xdotool key Return
        gone "$box" 5000 && ok || fail_seen "the error did not close"
    else
        fail_seen "no error for a list.txt that cannot be read back"
    fi
    kill -0 "$app_pid" 2>/dev/null && ok || fail "the program ended"
else
    fail_seen "no list window with list.txt of $LINES lines"
    cat "$TOP/app.log"
fi
summary
