#!/usr/bin/env bash
# The list window of quorvant.exe under Wine on Xvfb with a list of a million
# lines, driven as a user would, in one run of the program:
# - "В файл >>" shows it; Ctrl+End reaches its last line, where a typed
#   letter goes;
# - "Сохранить" over list.txt itself writes what the window shows, and
#   nothing of the replaced file stays in the folder;
# - over a list.txt with a second name (written in place) the save writes
#   the whole list under both names;
# - "В файл >>" again while the window shows the list writes the new list,
#   and the window then shows the new list and nothing of the old one;
# - list.txt replaced by another program behind the window: nothing is left
#   beside it, and the window still saves its list whole.
#   tests/list_win_test.sh path/to/quorvant.exe path/to/wine-run.sh
# Exit 77 (skipped) only when Xvfb or xdotool is missing.
set -u
APP=$1
WINE=$2
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/gui_drive.sh"
# Some hundred megabytes of lists: on disk, not in a memory-backed /tmp.
begin_drive work "${TMPDIR:-/var/tmp}/qv-list.XXXXXX"

# The places of the controls in the main window's client area.
EEND1="138 55" CBCOUNT2="43 96" EEND2="138 118" BGENF="160 156"

# The checksum of the list of 1000 × $1 default links, each with CR LF, with
# $2 added to its last line, worked out meanwhile; list_sum waits for it.
sum_of() {
    awk -v n="$1" -v last="$2" 'BEGIN {
        for (i = 1; i <= 1000; i++) for (j = 1; j <= n; j++)
            printf "http://www.example.com/page%d/image%d.jpg%s\r\n", i, j, (i == 1000 && j == n) ? last : ""
    }' | md5sum | cut -d' ' -f1 >"$TOP/sum-$1$2.tmp"
    mv "$TOP/sum-$1$2.tmp" "$TOP/sum-$1$2"
}
sum_of 1000 "" & sum_of 1000 X & sum_of 1000 XY & sum_of 999 "" & sum_of 999 Z &
list_sum() {
    for _ in $(seq 300); do [ -f "$TOP/sum-$1$2" ] && break; sleep 0.1; done
    cat "$TOP/sum-$1$2"
}
file_sum() { md5sum <"$DIR/list.txt" | cut -d' ' -f1; }
# list.txt is the list of list_sum $2 $3 within $4 tenths of a second (it is
# written after the click that asks for it); else a failure named $1.
expect_list() {
    local want got
    want=$(list_sum "$2" "$3")
    for _ in $(seq "$4"); do
        got=$(file_sum)
        [ "$got" = "$want" ] && break
        sleep 0.1
    done
    expect "$1" "$want" "$got"
}
files() { ls -A "$DIR" | tr '\n' ' '; }


# In the list window: a click in the view, Ctrl+End, and $1 typed there.
type_at_end() {
    xdotool mousemove $((LX + 200)) $((LY + 200)) click 1
    sleep 0.3
    keys_to "$list" ctrl+End
    xdotool type --delay 50 "$1"
    sleep 0.3
}

# The list window's "Сохранить" over list.txt: the system's save dialog, the
# name typed, Return.
save_over_list() {
    local dialog menu=""
    # The context menu is a window of its own; a click made while the
    # window is still busy may go unanswered: a second one then.
    for _ in 1 2; do
        xdotool mousemove $((LX + 200)) $((LY + 200)) click 3
        menu=$(window Quorvant 30 "$main") && break
    done
    [ -n "$menu" ] || { fail_seen "$1: no context menu"; return 1; }
    sleep 0.3
    # "Сохранить" by a click: under Wine, Up and Return sent as the menu
    # showed once reached the list instead (a line split). It stands above a
    # separator and the last two items, "Найти…" and "Перейти к строке…": the
    # last item's middle is 12 pixels above the menu's bottom, the item before
    # it 19 more, and an item and a separator 27 more.
    eval "$(xdotool getwindowgeometry --shell "$menu" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | sed 's/^/M/')"
    xdotool mousemove $((MX + MWIDTH / 2)) $((MY + MHEIGHT - 12 - 19 - 27)) click 1
    dialog=$(window "Сохранить список" 100) || { fail_seen "$1: no save dialog"; return 1; }
    sleep 1
    keys_to "$dialog" End shift+Home
    xdotool type --delay 50 list.txt
    keys_to "$dialog" Return
    gone "$dialog" $WINE_CLOSE_MS || { fail_seen "$1: the save dialog stayed open"; return 1; }
}

# Waits up to $1 tenths of a second for the folder to hold only list.txt.
only_list() {
    for _ in $(seq "$1"); do
        [ "$(files)" = "list.txt " ] && return 0
        sleep 0.1
    done
    return 1
}

(cd "$DIR" && exec timeout 300 "$WINE" "$APP") >"$TOP/app.log" 2>&1 &
app_pid=$!
wait_main "$TOP/app.log"
# The main window to the screen's top, out of the list window's way.
xdotool windowmove "$main" 0 0
sleep 0.5
locate_main

# 1000 × 1000 lines, 44.8 MB (a quiet run shows it in about a second).
type_at $EEND1 1000
click_at $CBCOUNT2
sleep 0.2
type_at $EEND2 1000
click_at $BGENF
list=$(window "Quorvant - List" 300) || { fail_seen "no list window"; summary; exit 1; }
xdotool windowmove "$list" 300 250
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$list" | grep -E '^(X|Y)=' | sed 's/^/L/')"
expect "the first list" "$(list_sum 1000 "")" "$(file_sum)"

# Saved over the file the window reads: what it shows, with the letter.
type_at_end X
save_over_list "over list.txt"
expect_list "saved over list.txt" 1000 X 100
[ -n "${GUI_SHOTS:-}" ] && import -window root "$GUI_SHOTS/list-win-saved.png"
only_list 50 && ok || fail_seen "the replaced list stays in the folder: $(files)"

# A second name: the file is written in place, under both names, whole.
ln "$DIR/list.txt" "$TOP/second.txt"
type_at_end Y
save_over_list "in place"
expect_list "saved in place over list.txt" 1000 XY 100
expect "the second name" "$(list_sum 1000 XY)" "$(md5sum <"$TOP/second.txt" | cut -d' ' -f1)"
window "Ошибка" 5 >/dev/null && fail_seen "an error box for a save in place" || ok
rm -f "$TOP/second.txt"

# Generated again while the window shows the list: 1000 × 999 lines.
type_at $EEND2 999
click_at $BGENF
expect_list "the second list" 999 "" 100
only_list 50 && ok || fail_seen "the folder after the second generation: $(files)"
kill -0 "$app_pid" 2>/dev/null && ok || fail "the program ended"
# Another program puts its own list.txt there (by a rename, as an editor
# saves): nothing of the window's list is left beside it.
printf 'x\r\n' >"$TOP/other.txt"
mv -f "$TOP/other.txt" "$DIR/list.txt"
only_list 50 && ok || fail_seen "the folder after list.txt was replaced: $(files)"
# What the window shows now is the new list, whole: saved with a letter
# at its end, it is the new list with that letter.
type_at_end Z
save_over_list "the second list"
expect_list "the second list saved from the window" 999 Z 100
[ -n "${GUI_SHOTS:-}" ] && import -window root "$GUI_SHOTS/list-win-end.png"
summary
