#!/usr/bin/env bash
# Two windows of the program in one folder, each asked for its preview at
# about the same moment, many rounds: each shows the list it wrote itself,
# though both write list.txt there and the last one's stays under the name.
# The previews are read as a screen reader reads them (AT-SPI), the clicks go
# through the window system (xdotool), on Xvfb with a D-Bus session of its own.
#   tests/preview_test.sh path/to/quorvant
# Exit 77 (skipped) only when a package it needs is missing.
set -u
APP=$(readlink -f "$1")
PY=/usr/bin/python3
HERE=$(cd "$(dirname "$0")" && pwd)
need() { echo "SKIP: $1 is missing ($2)"; exit 77; }
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || need "$tool" "xvfb, xdotool"; done
command -v dbus-run-session >/dev/null || need dbus-run-session dbus-daemon
[ -x /usr/libexec/at-spi-bus-launcher ] || need at-spi-bus-launcher at-spi2-core
"$PY" -c 'import pyatspi' 2>/dev/null || need pyatspi "python3-pyatspi, gir1.2-atspi-2.0"
if [ -z "${QV_PREVIEW_SESSION:-}" ]; then
    QV_PREVIEW_SESSION=1 exec timeout 170 dbus-run-session -- bash "$0" "$@"
fi

source "$HERE/checks.sh"
source "$HERE/gui_drive.sh"
begin_drive work
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    end_drive
}
trap cleanup EXIT

EURL="200 15" EEND1="138 55" BCHECK="50 156"
stems=(http://aaaaaaaa/ http://bbbbbbbb/)
mains=() xs=() ys=() menus=()
for i in 0 1; do
    (cd "$DIR" && QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$APP") \
        >"$TOP/app$i.log" 2>&1 &
    pids+=($!)
    main=""
    for _ in $(seq 100); do
        main=$(xdotool search --all --onlyvisible --pid "${pids[$i]}" --name '^Quorvant$' 2>/dev/null | head -n 1)
        [ -n "$main" ] && break
        sleep 0.1
    done
    [ -n "$main" ] || { fail "window $i did not appear"; cat "$TOP/app$i.log"; summary; exit 1; }
    # Side by side, as a person would place them (once the program has
    # placed it first, in the middle of the screen).
    sleep 1
    for _ in $(seq 20); do
        xdotool windowmove "$main" $((20 + 500 * i)) 20
        sleep 0.2
        locate_main
        [ "$X" -ge $((500 * i)) ] && [ "$X" -lt $((500 * i + 100)) ] && break
    done
    mains+=("$main") xs+=("$X") ys+=("$Y") menus+=("$MENU")
    type_at $EURL "${stems[$i]}@"
    type_at $EEND1 999999
done

# The clicks of window $1's client area.
use() { X=${xs[$1]} Y=${ys[$1]} MENU=${menus[$1]} main=${mains[$1]}; }

rounds=4
for round in $(seq "$rounds"); do
    use 0
    click_at $BCHECK
    use 1
    click_at $BCHECK
    shown=$(timeout 100 "$PY" "$HERE/preview_text.py" 90 2)
    for i in 0 1; do
        got=$(awk -v p="${pids[$i]}" '$1 == p { print $2 }' <<<"$shown")
        expect "round $round: window $i's preview" "${stems[$i]}1" "$got"
    done
    # The previews close with a click on OK, in the middle of the bottom row,
    # one after the other: both show in the middle of the screen, one over
    # the other.
    previews() {
        xdotool search --onlyvisible --name '^Quorvant$' 2>/dev/null |
            grep -vx -e "${mains[0]}" -e "${mains[1]}"
    }
    for _ in 1 2; do
        id=$(previews | head -n 1)
        [ -n "$id" ] || break
        left=$(previews | wc -l)
        eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
        click_from_corner "$id" $((WIDTH / 2)) 24
        for _ in $(seq 100); do [ "$(previews | wc -l)" -lt "$left" ] && break; sleep 0.1; done
    done
    [ -z "$(previews)" ] && ok || fail_seen "round $round: the previews did not close"
    sleep 0.5
done
expect "list.txt holds one of the lists" 999999 "$(wc -l <"$DIR/list.txt")"
summary
