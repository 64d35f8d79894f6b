#!/usr/bin/env bash
# The save dialog of quorvant.exe under Wine on Xvfb, driven as a user
# would: it is the system's own dialog; the name typed, the "List" filter
# chosen and saved; opened again it offers that name and that filter.
#   tests/save_dialog_win_test.sh path/to/quorvant.exe path/to/wine-run.sh
# Exit 77 (skipped) only when Xvfb or xdotool is missing.
set -u
APP=$1
WINE=$2
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/gui_drive.sh"
begin_drive work
(cd "$DIR" && exec timeout 150 "$WINE" "$APP") >"$TOP/app.log" 2>&1 &
app_pid=$!
wait_main "$TOP/app.log"
# "В файл >>" (160, 156 of the client area): the list window.
locate_main
click_at 160 156
list=$(window "Quorvant - List" 300) || { fail_seen "no list window"; summary; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$list" | grep -E '^(X|Y)=' | sed 's/^/L/')"

# The list's context menu, "Сохранить" (above the last items, "Найти…" and
# "Перейти к строке…"): the save dialog.
open_dialog() {
    xdotool mousemove $((LX + 200)) $((LY + 200)) click 3
    sleep 1
    xdotool key Up Up Up Return
    window "Сохранить список" 100
}
# Keys into the dialog, which has the input.
keys() {
    xdotool windowfocus "$dialog" 2>/dev/null
    sleep 0.2
    xdotool key --delay 100 "$@"
}

# Replaces the name in the dialog's name field, which has the focus.
name() {
    keys End shift+Home
    xdotool type --delay 50 "$1"
}
# Saves with Return; the dialog closes.
save() {
    keys Return
    gone "$dialog" $WINE_CLOSE_MS && ok || fail_seen "the dialog stayed open after Return"
    sleep 1
}
files() { ls -A "$DIR" | grep -v '^list\.txt$' | tr '\n' ' '; }

dialog=$(open_dialog) || { fail_seen "no save dialog"; summary; exit 1; }
sleep 1
# The name, then the file type box after it: one down from "TXT" is "List",
# whose extension the name then takes.
name mylist
keys Tab Down
save
expect "saved with the List filter" "mylist.list " "$(files)"
expect "what is saved" "$(cat "$DIR/list.txt")" "$(cat "$DIR/mylist.list" 2>&1)"

# Opened again it offers the last name: Return saves it there again.
rm -f "$DIR/mylist.list"
dialog=$(open_dialog) || { fail_seen "no save dialog the second time"; summary; exit 1; }
sleep 1
save
expect "the last name offered again" "mylist.list " "$(files)"

# And the last filter: a name without an extension takes the List one.
dialog=$(open_dialog) || { fail_seen "no save dialog the third time"; summary; exit 1; }
sleep 1
name second
save
expect "the List filter offered again" "mylist.list second.list " "$(files)"
summary
