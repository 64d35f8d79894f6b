#!/usr/bin/env bash
# The real program's main window as a screen reader sees it: quorvant on Xvfb
# with a D-Bus session of its own and the accessibility (AT-SPI) bus, read by
# tests/atspi_tree.py, which prints the tree and checks every control's role,
# name, label and description.
#   tests/atspi_test.sh path/to/quorvant
# Exit 77 (skipped) only when a package it needs is missing.
set -u
APP=$(readlink -f "$1")
PY=/usr/bin/python3
HERE=$(cd "$(dirname "$0")" && pwd)
need() { echo "SKIP: $1 is missing ($2)"; exit 77; }
command -v Xvfb >/dev/null || need Xvfb xvfb
command -v dbus-run-session >/dev/null || need dbus-run-session dbus-daemon
[ -x /usr/libexec/at-spi-bus-launcher ] || need at-spi-bus-launcher at-spi2-core
"$PY" -c 'import pyatspi' 2>/dev/null || need pyatspi "python3-pyatspi, gir1.2-atspi-2.0"

# A session bus of its own, which starts the accessibility bus when asked.
if [ -z "${QV_ATSPI_SESSION:-}" ]; then
    QV_ATSPI_SESSION=1 exec timeout 100 dbus-run-session -- bash "$0" "$@"
fi

TMP=$(mktemp -d)
xvfb_pid="" app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$TMP"
}
trap cleanup EXIT

# A display nobody uses.
display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

(cd "$TMP" && QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec timeout 80 "$APP") \
    >"$TMP/app.log" 2>&1 &
app_pid=$!
timeout 60 "$PY" "$HERE/atspi_tree.py"
status=$?
[ $status -eq 0 ] || { echo "-- the program's output:"; cat "$TMP/app.log"; }
exit $status
