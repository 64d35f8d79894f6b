#!/usr/bin/env bash
# The Windows build of the fit test (tests/ui/fit_test.cpp) under Wine on
# Xvfb, at 96, 120 and 144 dpi: the screen's dpi is Wine's LogPixels setting,
# changed in a prefix of the test's own so no other test sees it.
#   tests/fit_win_test.sh path/to/ui_fit_test.exe path/to/wine-run.sh
# Exit 77 (skipped) only when Xvfb or xdotool is missing.
set -u
TEST=$(readlink -f "$1")
WINE=$(readlink -f "$2")
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (xvfb, xdotool)"; exit 77; }
done
export WINEPREFIX=${FIT_WINEPREFIX:-$(dirname "$TEST")/wine-fit}
TOP=$(mktemp -d)
source "$(dirname "$0")/gui_drive.sh"
trap end_drive EXIT
start_display || { echo "FAIL: Xvfb did not start"; exit 1; }

failed=0
for dpi in 96 120 144; do
    timeout 60 "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
        >/dev/null 2>&1 || { echo "FAIL: could not set $dpi dpi"; failed=1; continue; }
    # Qt Test's own output, through a file: Wine gives it no console here.
    rm -f "$TOP/out.txt"
    (cd "$TOP" && timeout 120 "$WINE" "$TEST" -o 'out.txt,txt' >/dev/null 2>&1)
    rc=$?
    echo "== $dpi dpi: exit $rc"
    cat "$TOP/out.txt" 2>/dev/null || echo "(no output)"
    [ "$rc" -eq 0 ] || failed=1
done
exit $failed
