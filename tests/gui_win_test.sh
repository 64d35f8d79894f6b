#!/usr/bin/env bash
# quorvant.exe under Wine on Xvfb, driven as a user would: it starts, a click
# on "В файл >>" writes list.txt (the 20 default links, each with CR LF) in
# the folder it was started in, which has a Cyrillic name, and shows the list
# window. "Справка > Содержание" without help.chm shows the error box; with
# it, the shell opens help.chm with the program the system has for it.
#   tests/gui_win_test.sh path/to/quorvant.exe path/to/wine-run.sh
# Exit 77 (skipped) only when Xvfb or xdotool is missing.
set -u
APP=$1
WINE=$2
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/gui_drive.sh"
begin_drive Списки

(cd "$DIR" && exec timeout 150 "$WINE" "$APP") >"$DIR/app.log" 2>&1 &
app_pid=$!
wait_main "$DIR/app.log"
ok
[ -e "$DIR/list.txt" ] && fail "list.txt exists before the click" || ok

# "В файл >>" lies at 160, 156 of the client area.
locate_main
click_at 160 156

if list=$(window "Quorvant - List" 300); then ok; else fail_seen "the list window did not appear"; fi
want=$(for i in $(seq 20); do printf 'http://www.example.com/page%d/image#.jpg\r\n' "$i"; done | od -An -c)
got=$(od -An -c "$DIR/list.txt" 2>/dev/null)
[ "$got" == "$want" ] && ok || fail "list.txt is not the 20 default links with CR LF: $(head -c 300 "$DIR/list.txt" 2>&1)"
[ "$(ls -A "$DIR" | grep -v '^app.log$' | tr '\n' ' ')" = "list.txt " ] && ok ||
    fail "the folder holds more than list.txt: $(ls -A "$DIR")"
kill -0 "$app_pid" 2>/dev/null && ok || fail "the program ended"

# The list window covers the main window's menu: "Закрыть" (at 492, 13). A
# first click may only give the window its input back.
if [ -n "${list:-}" ]; then
    eval "$(xdotool getwindowgeometry --shell "$list" | grep -E '^(X|Y)=' | sed 's/^/L/')"
    for _ in 1 2 3; do
        xdotool mousemove $((LX + 492)) $((LY + 13)) click 1
        sleep 0.5
        xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$list" || break
    done
fi

# Справка > Содержание. A first click on the menu bar's empty end gives the
# main window its input back.
contents() {
    xdotool mousemove $((X + 390)) $((Y + MENU / 2)) click 1
    sleep 0.3
    xdotool mousemove $((X + 85)) $((Y + MENU / 2)) click 1
    sleep 1
    xdotool key Down Return
}
contents
if box=$(window "Ошибка" 100); then
    ok
    xdotool windowfocus "$box" 2>/dev/null
    sleep 0.2
    xdotool key Return
    gone "$box" $WINE_CLOSE_MS
    sleep 0.5
else
    fail_seen "no error box without help.chm"
fi

# The program the system has for help files, for this test: one that notes
# what it was given.
key='HKLM\Software\Classes\chm.file\shell\open\command'
viewer=$("$WINE" reg query "$key" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p')
noted="Z:${DIR//\//\\}\\opened.txt"
"$WINE" reg add "$key" /ve /d "cmd.exe /u /c echo %1>\"$noted\"" /f >/dev/null 2>&1
echo "help" >"$DIR/help.chm"
contents
for _ in $(seq 100); do [ -s "$DIR/opened.txt" ] && break; sleep 0.1; done
[ -n "$viewer" ] && "$WINE" reg add "$key" /ve /d "$viewer" /f >/dev/null 2>&1
opened=$(iconv -f UTF-16LE -t UTF-8 "$DIR/opened.txt" 2>/dev/null | tr -d '\r"')
expect_opened="Z:${DIR//\//\\}\\help.chm"
[ "$opened" = "$expect_opened " ] || [ "$opened" = "$expect_opened" ] && ok ||
    fail "the shell opened [$opened], not [$expect_opened]"

summary
