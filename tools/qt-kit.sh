#!/usr/bin/env bash
# Prints the folder of the static Qt kit for the Windows programs.
#   tools/qt-kit.sh [KIT] CACHE
# KIT is the kit's unpacked folder or its archive (qt-6.4.2-mingw64-static.tar.xz). An archive is unpacked into
# CACHE once; without KIT the kit cached there is used, and when there is none it is made from Debian's source by
# tools/build-qt-kit.sh (about 20 minutes, once).
set -euo pipefail
kit=${1:-}
cache=${2:?usage: qt-kit.sh [KIT] CACHE}
name=qt-6.4.2-mingw64-static
here=$(dirname "$(readlink -f "$0")")
mkdir -p "$cache"
exec 9>"$cache/.kit.lock"
flock 9
if [ -z "$kit" ]; then
  if [ ! -f "$cache/$name/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    [ -f "$cache/$name.tar.xz" ] || bash "$here/build-qt-kit.sh" "$cache/$name.tar.xz" >&2
    kit=$cache/$name.tar.xz
  else
    kit=$cache/$name
  fi
fi
if [ -d "$kit" ]; then
  [ -f "$kit/lib/cmake/Qt6/Qt6Config.cmake" ] || { echo "$kit is no Qt kit" >&2; exit 1; }
  readlink -f "$kit"
  exit 0
fi
[ -f "$kit" ] || { echo "no Qt kit at $kit" >&2; exit 1; }
# Unpacked again only when the archive changes.
stamp=$(stat -c '%s %Y' "$(readlink -f "$kit")")
if [ "$(cat "$cache/$name.stamp" 2>/dev/null)" != "$stamp" ] || [ ! -d "$cache/$name" ]; then
  rm -rf "${cache:?}/$name"
  tar -C "$cache" -xJf "$kit"
  echo "$stamp" >"$cache/$name.stamp"
fi
readlink -f "$cache/$name"
