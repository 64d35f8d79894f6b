#!/bin/bash
# Builds the Windows ZIP, checks what it holds, that each program stands alone
# (it imports nothing but the system's own libraries), and runs quorvant-gen.exe
# from the unpacked folder under Wine.
# Usage: test_package_windows.sh BUILD_DIR VERSION CPACK WINE_RUN
set -euo pipefail
build=$1 version=$2 cpack=$3 wine=$4
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

(cd "$build" && "$cpack" -G ZIP -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log" >&2
  echo "FAIL: cpack -G ZIP failed" >&2
  exit 1
}
name=quorvant-$version-windows-x64
zip=$tmp/pkg/$name.zip
[ -f "$zip" ] || { echo "FAIL: no $name.zip: $(ls "$tmp/pkg")" >&2; exit 1; }
unzip -q "$zip" -d "$tmp/root"
got=$(cd "$tmp/root" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
want="$name/LICENSE $name/README.md $name/quorvant-gen.exe $name/quorvant.exe "
[ "$got" = "$want" ] || fail "the zip holds [$got], expected [$want]"
grep -q "GNU GENERAL PUBLIC LICENSE" "$tmp/root/$name/LICENSE" || fail "LICENSE is not the GPL"

# The libraries every Windows has; nothing else may be needed.
system='^(api-ms-win-[a-z0-9-]+|shcore|kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|comdlg32|winmm|ws2_32|imm32|uxtheme|dwmapi|version|netapi32|userenv|winspool|shlwapi|setupapi|wtsapi32|msvcrt|mpr|authz|dxgi|d3d9|d3d11|dwrite|d2d1|comctl32|crypt32|bcrypt)\.dll$'
for exe in quorvant.exe quorvant-gen.exe; do
  f=$tmp/root/$name/$exe
  [ -f "$f" ] || continue
  file -b "$f" | grep -q '^PE32+ executable' || fail "$exe is not a 64-bit Windows program: $(file -b "$f")"
  others=$(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' |
    grep -Ev "$system" || true)
  [ -z "$others" ] || fail "$exe needs libraries that are not the system's: $others"
  # Placed anywhere (ASLR, with the relocations it needs, in the whole 64-bit
  # space) and its data never run (DEP).
  header=$(x86_64-w64-mingw32-objdump -p "$f")
  for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    grep -q "^[[:space:]]*$flag\$" <<<"$header" || fail "$exe is not marked $flag"
  done
  x86_64-w64-mingw32-objdump -h "$f" | grep -q '\.reloc' || fail "$exe has no relocations for ASLR"
  # Its resources: all marked Russian (0x419); a manifest (type 24) naming
  # Windows 10, per-monitor DPI awareness v2 and long paths; an icon group
  # (type 14) with a 256-pixel picture (width written as 0).
  res=$(python3 "$here/pe_resources.py" "$f")
  langs=$(awk '{ print $3 }' <<<"$res" | sort -u | tr '\n' ' ')
  [ "$langs" = "419 " ] || fail "$exe has resources in languages [$langs], not only 419"
  manifest=$(python3 "$here/pe_resources.py" "$f" 24 1)
  for want in '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' '>PerMonitorV2' '<longPathAware[^>]*>true<'; do
    grep -q -- "$want" <<<"$manifest" || fail "$exe: its manifest lacks $want"
  done
  # Its version (type 16): the description in Russian, as the file's
  # properties show it.
  description=$(python3 "$here/pe_resources.py" "$f" 16 1 | python3 -c '
import re, sys
text = sys.stdin.buffer.read().decode("utf-16-le", "replace")
m = re.search("FileDescription\0+([^\0]*)", text)
print(m.group(1) if m else "")')
  want=$([ "$exe" = quorvant.exe ] && echo "Quorvant: генератор списков ссылок" || echo "Quorvant: список ссылок по шаблону")
  [ "$description" = "$want" ] || fail "$exe: its description is [$description], not [$want]"
  sizes=$(python3 "$here/pe_resources.py" "$f" 14 1 | od -An -tu1 -v -w14 -j6 | awk '{ print ($1 ? $1 : 256) }' | tr '\n' ' ')
  [ "$sizes" = "16 32 48 128 256 " ] || fail "$exe: icon sizes [$sizes]"
done

out=$(cd "$tmp/root/$name" && timeout 60 "$wine" quorvant-gen.exe --version | tr -d '\r') ||
  fail "quorvant-gen.exe --version failed"
[ "$out" = "quorvant-gen (Quorvant) $version" ] || fail "quorvant-gen.exe --version says '$out'"

[ "$status" = 0 ] && echo "ok: $name.zip: $want"
exit "$status"
