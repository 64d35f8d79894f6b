#!/usr/bin/env bash
# The CPU the window program takes while it stands idle with a list of long
# links: 1,000 links of 5,000 characters made with "В файл >>", then the
# program's user and system time (/proc/PID/stat) over $2 seconds with the
# list window shown (the view focused, its caret blinking), and again after
# "Закрыть". The real program, under Xvfb, driven with xdotool.
#   bench/idle_cpu.sh path/to/quorvant [seconds, default 10]
set -u
APP=$(readlink -f "$1")
SECS=${2:-10}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../tests/checks.sh"
source "$HERE/../tests/gui_drive.sh"
for tool in xclip; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
begin_drive work
clip_pid=""
trap '[ -n "$clip_pid" ] && kill "$clip_pid" 2>/dev/null; end_drive' EXIT

# The program's CPU time so far, in milliseconds.
cpu_ms() {
    local fields
    read -r -a fields < <(sed 's/^.*) //' "/proc/$app_pid/stat")
    echo $(((fields[11] + fields[12]) * 1000 / $(getconf CLK_TCK)))
}

# The CPU taken over SECS seconds of nothing done, as "N ms (P% of a core)".
idle() {
    local before after
    before=$(cpu_ms)
    sleep "$SECS"
    after=$(cpu_ms)
    awk -v ms=$((after - before)) -v s="$SECS" 'BEGIN { printf "%d ms (%.2f%% of a core)", ms, ms / (s * 10) }'
}

link="http://h/@/$(printf 'x%.0s' $(seq 4987)).j"  # 5,000 characters
printf '%s' "$link" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
clip_pid=$!
(cd "$DIR" && exec "$APP") >"$TOP/app.log" 2>&1 &
app_pid=$!
wait_main "$TOP/app.log"
sleep 0.5
locate_main
click_at 60 15  # ">>": the link from the clipboard
sleep 0.5
type_at 138 55 1000  # the first counter's end
click_at 160 156  # "В файл >>"
if ! pad=$(window "Quorvant - List" 300); then
    fail_seen "the list window did not appear"
    exit 1
fi
lines=$(grep -c '' "$DIR/list.txt")
width=$(head -n 1 "$DIR/list.txt" | tr -d '\r' | wc -c)
echo "list: $lines links, the first of $((width - 1)) characters"
eval "$(xdotool getwindowgeometry --shell "$pad" | grep -E '^(X|Y)=' | sed 's/^/pad_/')"
xdotool mousemove $((pad_X + 200)) $((pad_Y + 100)) click 1  # the view focused
sleep 2
echo "idle over $SECS s, the list window shown: $(idle)"
click_from_corner "$pad" 50 "$(($(xdotool getwindowgeometry --shell "$pad" | sed -n 's/^HEIGHT=//p') - 13))"
sleep 0.5
if gone "$pad" 5000; then
    echo "idle over $SECS s, the list window closed: $(idle)"
else
    fail_seen "the list window did not close"
fi
