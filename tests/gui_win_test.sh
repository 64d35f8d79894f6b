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
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (xvfb, xdotool)"; exit 77; }
done
TOP=$(mktemp -d)
TMP=$TOP/Списки
mkdir "$TMP"
xvfb_pid="" app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$TOP"
}
trap cleanup EXIT
source "$(dirname "$0")/checks.sh"

# A display nobody uses.
display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# The visible window whose title is exactly $1, waiting up to $2 tenths of a second.
window() {
    local id
    for _ in $(seq "$2"); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

(cd "$TMP" && exec timeout 150 "$WINE" "$APP") >"$TMP/app.log" 2>&1 &
app_pid=$!
# The first start of a Wine prefix takes its time.
if ! main=$(window Quorvant 900); then
    fail "the main window did not appear"
    cat "$TMP/app.log"
    summary
    exit 1
fi
ok
[ -e "$TMP/list.txt" ] && fail "list.txt exists before the click" || ok

# "В файл >>" lies at 160, 156 of the client area, which is 171 pixels high,
# under the menu bar.
eval "$(xdotool getwindowgeometry --shell "$main" | grep -E '^(X|Y|HEIGHT)=')"
menu=$((HEIGHT - 171))
xdotool mousemove $((X + 160)) $((Y + menu + 156)) click 1

if list=$(window "Quorvant - List" 300); then ok; else fail "the list window did not appear"; fi
want=$(for i in $(seq 20); do printf 'http://www.example.com/page%d/image#.jpg\r\n' "$i"; done | od -An -c)
got=$(od -An -c "$TMP/list.txt" 2>/dev/null)
[ "$got" == "$want" ] && ok || fail "list.txt is not the 20 default links with CR LF: $(head -c 300 "$TMP/list.txt" 2>&1)"
[ "$(ls -A "$TMP" | grep -v '^app.log$' | tr '\n' ' ')" = "list.txt " ] && ok ||
    fail "the folder holds more than list.txt: $(ls -A "$TMP")"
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
    xdotool mousemove $((X + 390)) $((Y + menu / 2)) click 1
    sleep 0.3
    xdotool mousemove $((X + 85)) $((Y + menu / 2)) click 1
    sleep 1
    xdotool key Down Return
}
contents
if box=$(window "Ошибка" 100); then
    ok
    xdotool windowfocus "$box" 2>/dev/null
    sleep 0.2
    xdotool key Return
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$box" || break
        sleep 0.1
    done
    sleep 0.5
else
    fail "no error box without help.chm"
fi

# The program the system has for help files, for this test: one that notes
# what it was given.
key='HKLM\Software\Classes\chm.file\shell\open\command'
viewer=$("$WINE" reg query "$key" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p')
noted="Z:${TMP//\//\\}\\opened.txt"
"$WINE" reg add "$key" /ve /d "cmd.exe /u /c echo %1>\"$noted\"" /f >/dev/null 2>&1
echo "help" >"$TMP/help.chm"
contents
for _ in $(seq 100); do [ -s "$TMP/opened.txt" ] && break; sleep 0.1; done
[ -n "$viewer" ] && "$WINE" reg add "$key" /ve /d "$viewer" /f >/dev/null 2>&1
opened=$(iconv -f UTF-16LE -t UTF-8 "$TMP/opened.txt" 2>/dev/null | tr -d '\r"')
expect_opened="Z:${TMP//\//\\}\\help.chm"
[ "$opened" = "$expect_opened " ] || [ "$opened" = "$expect_opened" ] && ok ||
    fail "the shell opened [$opened], not [$expect_opened]"

summary
