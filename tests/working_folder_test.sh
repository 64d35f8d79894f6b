#!/usr/bin/env bash
# The program started in a folder where the user may not create a file
# (/sys: not even the superuser may) works in the user's documents folder,
# as the user's folder settings name it: "В файл >>" writes list.txt there,
# making the folder, and nothing anywhere else.
#   tests/working_folder_test.sh path/to/quorvant
# Exit 77 (skipped) only when Xvfb or xdotool is missing.
set -u
APP=$(readlink -f "$1")
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/gui_drive.sh"
begin_drive home

export HOME=$DIR XDG_CONFIG_HOME=$DIR/.config
mkdir -p "$XDG_CONFIG_HOME"
printf 'XDG_DOCUMENTS_DIR="$HOME/Документы"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
(cd /sys && exec "$APP") >"$TOP/app.log" 2>&1 &
app_pid=$!
wait_main "$TOP/app.log"
sleep 0.5
locate_main
click_at 160 156 # "В файл >>"
for _ in $(seq 100); do [ -s "$DIR/Документы/list.txt" ] && break; sleep 0.1; done
expect "list.txt in the documents folder" "http://www.example.com/page1/image#.jpg" \
    "$(head -n 1 "$DIR/Документы/list.txt" 2>/dev/null | tr -d '\r')"
expect "nothing else in the home folder" ".config Документы " "$(ls -A "$DIR" | tr '\n' ' ')"
summary
