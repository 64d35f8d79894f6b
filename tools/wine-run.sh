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
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # One first start at a time for a prefix.
  flock "$WINEPREFIX/.boot.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || "$1" wineboot -i' sh "$wine" \
    >/dev/null 2>&1
fi
exec "$wine" "$@"
