#!/usr/bin/env bash
# Starts the real program under Xvfb, drives it with xdotool as a user would,
# and writes PNG pictures of its windows into docs/screenshots/.
#
#   bash tools/screenshots.sh [path/to/quorvant]
# The Windows program under Wine (make screenshots-windows): the pictures'
# names get SHOT_PREFIX, the program is started through RUN_WITH (a command)
# with APP_ARGS. SHOT_DIR writes them elsewhere; SHOT_DPI (120, 144) shows
# the windows as on a screen of that many dots per inch: under Wine its
# LogPixels, set in a Wine prefix of its own, on Linux Qt's scale factor.
set -euo pipefail
prefix=${SHOT_PREFIX:-}
read -r -a run_with <<<"${RUN_WITH:-}"
read -r -a app_args <<<"${APP_ARGS:-}"

root=$(cd "$(dirname "$0")/.." && pwd)
app=${1:-$root/build/ui/quorvant}
out=${SHOT_DIR:-$root/docs/screenshots}
dpi=${SHOT_DPI:-96}
if [ "$dpi" != 96 ]; then
  case "$app" in
    *.exe)
      export WINEPREFIX=${XDG_CACHE_HOME:-$HOME/.cache}/quorvant/wine-$dpi
      "${run_with[@]}" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
        >/dev/null 2>&1 ;;
    *) export QT_SCALE_FACTOR=$(awk -v d="$dpi" 'BEGIN { print d / 96 }') ;;
  esac
fi
[ -x "$app" ] || { echo "no program at $app: build it first" >&2; exit 1; }
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (xvfb, xdotool, imagemagick)" >&2; exit 1; }
done
mkdir -p "$out"

# A display nobody uses, and a folder of its own for list.txt.
display=99
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
work=$(mktemp -d)
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# The newest visible window whose title is exactly $1, other than $2.
window() {
  local title=$1 other=${2:-} id
  for _ in $(seq 150); do
    for id in $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | sort -rn); do
      [ "$id" != "$other" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  echo "no window \"$title\"" >&2
  return 1
}

# A length of the windows' design in the screen's pixels.
px() { echo $(($1 * dpi / 96)); }

# Clicks at x, y of the main window's client area (below the menu bar).
click() {
  local x y
  eval "$(xdotool getwindowgeometry --shell "$main" | grep -E '^(X|Y)=')"
  xdotool mousemove $((X + $(px "$1"))) $((Y + menu + $(px "$2"))) click 1
  sleep 0.3
}

# Presses keys in a window: without a window manager it takes the focus itself.
keys() {
  local id=$1
  shift
  xdotool windowfocus "$id" 2>/dev/null || true
  sleep 0.2
  xdotool key "$@"
  sleep 0.3
  # Each of these keys closes its window; under Wine that takes a moment.
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$id" || break
    sleep 0.1
  done
  sleep 0.5  # and for the windows it blocked to take input again
}

shot() {
  sleep 0.4
  import -window "$1" "$out/$prefix$2"
  echo "wrote $out/$prefix$2"
}

(cd "$work" && exec env -u QT_QPA_PLATFORM "${run_with[@]}" "$app" "${app_args[@]}") >"$work/app.log" 2>&1 &
app_pid=$!
main=$(window Quorvant)
eval "$(xdotool getwindowgeometry --shell "$main" | grep -E '^HEIGHT=')"
menu=$((HEIGHT - $(px 171)))  # the client area is 171 pixels high

# Type a link of our own, switch the second counter on.
click 235 15
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 15 'http://www.example.com/gallery@/photo#.jpg'
click 14 96
shot "$main" main-window.png
# Where it stands on the screen, beside the pictures kept elsewhere.
[ -z "${SHOT_DIR:-}" ] || { import -window root "$out/${prefix}screen.png"; echo "wrote $out/${prefix}screen.png"; }

# "Проверить": the preview of 400 lines.
click 50 156
message=$(window Quorvant "$main")
shot "$message" preview.png
keys "$message" Return

# "В файл >>": the list window.
click 160 156
list=$(window "Quorvant - List")
shot "$list" list-window.png
eval "$(xdotool getwindowgeometry --shell "$list" | grep -E '^(X|Y)=')"

# The find window over the list: Ctrl+F, a text, Enter.
xdotool mousemove $((X + $(px 200))) $((Y + $(px 200))) click 1
sleep 0.3
xdotool key ctrl+f
find=$(window "Найти")
xdotool type --delay 15 'photo1'
xdotool key Return
sleep 1
shot "$find" find-window.png
# Both windows as the screen shows them (a window's own picture would leave
# the other one's place black).
eval "$(xdotool getwindowgeometry --shell "$list" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$out/${prefix}list-window-find.png"
echo "wrote $out/${prefix}list-window-find.png"
keys "$find" Escape

# The list's context menu, "Сохранить" (above the last items, "Найти…" and
# "Перейти к строке…"): the save dialog.
xdotool mousemove $((X + $(px 200))) $((Y + $(px 200))) click 3
sleep 1  # a menu takes a moment to open under Wine
xdotool key Up Up Up Return
save=$(window "Сохранить список")
shot "$save" save-dialog.png
keys "$save" Escape
# "Закрыть"; under Wine a first click may only give the window back its input.
for _ in 1 2 3; do
  xdotool mousemove $((X + $(px 492))) $((Y + $(px 13))) click 1
  sleep 0.5
  xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$list" || break
done

# Picks the last item of the menu whose title stands $1 pixels into the
# menu bar. First a click on the bar's empty end: under Wine a window's first
# click after a dialog only gives it its input back.
last_menu_item() {
  eval "$(xdotool getwindowgeometry --shell "$main" | grep -E '^(X|Y)=')"
  xdotool mousemove $((X + $(px 390))) $((Y + menu / 2)) click 1
  sleep 0.3
  xdotool mousemove $((X + $(px "$1"))) $((Y + menu / 2)) click 1
  sleep 1
  xdotool key Up Return
}

# Генерация > Диапазоны…: a pattern, then one refused.
last_menu_item 30
ranges=$(window "Quorvant - Диапазоны")
xdotool type --delay 15 'http://www.example.com/[2020-2024]/img[001-250].{jpg,png}'
shot "$ranges" ranges-window.png
xdotool key ctrl+a
xdotool type --delay 15 'http://www.example.com/[1-5:0]/img.jpg'
shot "$ranges" ranges-refused.png
keys "$ranges" Escape

# Справка > О программе.
last_menu_item 85
about=$(window "Quorvant - О программе")
shot "$about" about-window.png
keys "$about" Return
