#!/usr/bin/env bash
# Runs a Qt test program on a display of its own (Xvfb) through the xcb
# platform, with xdotool and xclip at hand for it.
#   tests/x11_test.sh path/to/test-program [its arguments]
# Exit 77 (skipped) only when Xvfb, xdotool or xclip is missing.
set -u
for tool in Xvfb xdotool xclip; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (xvfb, xdotool, xclip)"; exit 77; }
done
TOP=$(mktemp -d)
app_pid=""
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/gui_drive.sh"
trap end_drive EXIT

start_display || { echo "Xvfb did not start"; exit 1; }
QT_QPA_PLATFORM=xcb "$@" &
app_pid=$!
wait "$app_pid"
status=$?
app_pid=""
exit "$status"
