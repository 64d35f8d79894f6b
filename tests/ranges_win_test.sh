#!/usr/bin/env bash
# The range patterns' window of quorvant.exe under Wine on Xvfb, driven as a
# user would, in one run of the program:
# - "Генерация" > "Диапазоны…" opens it;
# - a pattern with letters, a set and a padded range typed, "В файл >>" (from
#   the keyboard) writes list.txt byte for byte as quorvant-gen.exe --glob
#   --crlf writes it, and the list window shows;
# - "В буфер >>" of another pattern writes its list and puts it on the
#   clipboard whole;
# - a refused pattern turns both buttons off: Tab goes past them to
#   "Закрыть", list.txt stays as it was.
# GUI_SHOTS, when set, is a folder for screenshots of the window.
#   tests/ranges_win_test.sh path/to/quorvant.exe path/to/quorvant-gen.exe path/to/wine-run.sh
# Exit 77 (skipped) only when Xvfb or xdotool is missing.
set -u
APP=$(readlink -f "$1")
GEN=$(readlink -f "$2")
WINE=$(readlink -f "$3")
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/gui_drive.sh"
begin_drive work

FIRST='http://h/[a-c]/{x,yy}[08-10].jpg'
SECOND='ftp://h/{a,b,c}/[1-3]/[y-z]'
REFUSED='http://h/[1-5:0].jpg'
# What the command line writes for them, into TOP.
(cd "$TOP" && "$WINE" "$GEN" --glob "$FIRST" --crlf -o first.txt &&
    "$WINE" "$GEN" --glob "$SECOND" --crlf -o second.txt) >"$TOP/gen.log" 2>&1 ||
    { fail "quorvant-gen.exe: $(cat "$TOP/gen.log")"; summary; exit 1; }
sum() { md5sum <"$1" | cut -d' ' -f1; }

# The pattern field emptied and $1 typed into it. The field is clicked
# first (under Wine a first click may only give the window its input).
pattern() {
    local rx ry
    eval "$(xdotool getwindowgeometry --shell "$ranges" | grep -E '^(X|Y)=' | sed 's/^X=/rx=/; s/^Y=/ry=/')"
    for _ in 1 2; do
        xdotool mousemove $((rx + 300)) $((ry + 18)) click 1
        sleep 0.3
    done
    keys_to "$ranges" ctrl+a BackSpace
    xdotool type --delay 30 "$1"
    sleep 0.5
}
# list.txt holds the bytes of file $2 within $3 tenths of a second; else a
# failure named $1.
expect_file() {
    local want got=""
    want=$(sum "$2")
    for _ in $(seq "$3"); do
        [ -f "$DIR/list.txt" ] && got=$(sum "$DIR/list.txt")
        [ "$got" = "$want" ] && break
        sleep 0.1
    done
    expect "$1" "$want" "$got"
}
shot() { [ -n "${GUI_SHOTS:-}" ] && import -window root "$GUI_SHOTS/$1"; }

(cd "$DIR" && exec timeout 200 "$WINE" "$APP") >"$TOP/app.log" 2>&1 &
app_pid=$!
wait_main "$TOP/app.log"
xdotool windowmove "$main" 0 0
sleep 0.5
locate_main

# Генерация > Диапазоны…, the menu's last item. First a click on the menu
# bar's empty end: under Wine a window's first click may only give it its input.
xdotool mousemove $((X + 390)) $((Y + MENU / 2)) click 1
sleep 0.3
xdotool mousemove $((X + 30)) $((Y + MENU / 2)) click 1
sleep 1
xdotool key Up Return
ranges=$(window "Quorvant - Диапазоны" 100) || { fail_seen "no range patterns' window"; summary; exit 1; }
xdotool windowmove "$ranges" 420 0
sleep 0.5

# "В файл >>": the field, the refusal, the two links, then the button.
pattern "$FIRST"
shot ranges-win-typed.png
keys_to "$ranges" Tab Tab Tab Tab space
list=$(window "Quorvant - List" 100) || fail_seen "no list window after 'В файл >>'"
# Out of the range window's way.
[ -n "$list" ] && xdotool windowmove "$list" 300 250
expect_file "list.txt of 'В файл >>'" "$TOP/first.txt" 100
shot ranges-win-list.png

# "В буфер >>", one Tab further; the clipboard as the system gives it out
# (Wine hands its text to X with LF for CR LF), the list whole.
pattern "$SECOND"
keys_to "$ranges" Tab Tab Tab Tab Tab space
expect_file "list.txt of 'В буфер >>'" "$TOP/second.txt" 100
if command -v xclip >/dev/null; then
    want=$(tr -d '\r' <"$TOP/second.txt")
    got=""
    for _ in $(seq 50); do
        got=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r')
        [ "$got" = "$want" ] && break
        sleep 0.1
    done
    expect "the clipboard after 'В буфер >>'" "$want" "$got"
fi

# Refused: the buttons are off, so four Tabs reach "Закрыть", which closes
# the window; list.txt is the last list still.
pattern "$REFUSED"
shot ranges-win-refused.png
keys_to "$ranges" Tab Tab Tab Tab space
gone "$ranges" $WINE_CLOSE_MS && ok || fail_seen "Tab past the buttons did not reach 'Закрыть'"
expect_file "list.txt after the refused pattern" "$TOP/second.txt" 10
kill -0 "$app_pid" 2>/dev/null && ok || fail "the program ended"
summary
