#!/usr/bin/env bash
# The memory a copy of the whole list costs, the real program under Xvfb:
# RssAnon before "Копировать Все" of 1000 x 1000 default links, after it, and
# after another program (xclip) pasted it, and the peak of the program's
# resident memory meanwhile (VmHWM).
#   bench/clipboard_bench.sh path/to/quorvant
set -u
APP=$(readlink -f "$1")
source "$(dirname "$0")/../tests/checks.sh"
source "$(dirname "$0")/../tests/gui_drive.sh"
command -v xclip >/dev/null || { echo "xclip is missing"; exit 77; }
begin_drive work /var/tmp/quorvant-clipbench.XXXXXX
(cd "$DIR" && exec "$APP") >"$TOP/app.log" 2>&1 &
app_pid=$!
wait_main "$TOP/app.log"
xdotool windowmove "$main" 0 0
sleep 0.5
locate_main
kb() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$app_pid/status"; }
type_at 138 55 1000
click_at 43 96
sleep 0.2
type_at 138 118 1000
click_at 160 156
pad=$(window "Quorvant - List" 300) || { echo "no list window"; exit 1; }
xdotool windowmove "$pad" 440 200
sleep 1
eval "$(xdotool getwindowgeometry --shell "$pad" | grep -E '^(X|Y)=' | sed 's/^X=/px=/; s/^Y=/py=/')"
size=$(stat -c %s "$DIR/list.txt")
before=$(kb RssAnon)
xdotool mousemove $((px + 200)) $((py + 200)) click 3
sleep 0.5
xdotool key Down Down Return
sleep 1
copied=$(kb RssAnon)
hwm0=$(kb VmHWM)
xclip -o -selection clipboard | wc -c >"$TOP/pasted"
sleep 1
after=$(kb RssAnon)
hwm1=$(kb VmHWM)
echo "list: $size bytes; pasted: $(cat "$TOP/pasted") bytes"
echo "RssAnon: before the copy $before kB, after it $copied kB (+$((copied - before))), after the paste $after kB (+$((after - before)))"
echo "VmHWM: $hwm0 kB before the paste, $hwm1 kB after (+$((hwm1 - hwm0)) kB while it was served, $(awk -v a=$((hwm1 - hwm0)) -v s="$size" 'BEGIN { printf "%.2f", a * 1024 / s }')x the text)"
