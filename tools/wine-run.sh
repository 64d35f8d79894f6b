#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of the project's own, made on
# first use (wineboot, about 10 s), quietly.
#   tools/wine-run.sh program.exe [argument]...
# WINEPREFIX may name another prefix; WINE another loader.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvant/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No desktop integration, no Mono or Gecko downloads: nothing but the prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}
wine=${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
wineserver=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver64)}
# A prefix is ready once its first start has ended and Wine's own processes
# have gone: only then is it marked so, by a file of the project's own.
ready=$WINEPREFIX/.quorvant-ready
if [ ! -f "$ready" ]; then
  mkdir -p "$WINEPREFIX"
  # One first start at a time for a prefix. The lock is held by flock alone
  # (-o): wineserver and Wine's services, which outlive the start, do not
  # inherit it, so a second run waits for the start only.
  flock -o "$WINEPREFIX/.boot.lock" sh -c \
    '[ -f "$1" ] || { "$2" wineboot -i && "$3" -w && touch "$1"; }' sh "$ready" "$wine" "$wineserver" \
    >/dev/null 2>&1
fi
# Wine's own fonts (Debian's fonts-wine: Tahoma, MS Sans Serif, Marlett...)
# where Windows keeps its fonts. This Wine looks for them in /usr/share/fonts,
# not in /usr/share/wine/fonts where the package puts them.
fonts=/usr/share/wine/fonts
if [ -d "$fonts" ] && [ -d "$WINEPREFIX/drive_c/windows/Fonts" ] &&
   [ ! -e "$WINEPREFIX/drive_c/windows/Fonts/tahoma.ttf" ]; then
  ln -sf "$fonts"/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi
exec "$wine" "$@"
