#!/bin/bash
# The Windows installer under Wine, in a scratch prefix of its own: its tables,
# a silent install (the files, the Start-menu shortcut, the uninstall entry
# with its Russian name and version), the installed quorvant-gen.exe, an
# upgrade from a lower version, a refused downgrade, a silent uninstall.
# The shortcut starts the program in the user's Documents folder: started as
# the shortcut starts it (on Xvfb), a click on "В файл >>" writes list.txt
# there. quorvant-gen runs by its bare name in a new cmd while installed and
# not after; the uninstall leaves Program Files as it was and the user's list.
# Usage: test_msi.sh QUORVANT.EXE QUORVANT-GEN.EXE VERSION SOURCE_DIR WINE_RUN
set -uo pipefail
gui=$1 cli=$2 version=$3 src=$4 wine=$5
tmp=$(mktemp -d)
export WINEPREFIX=$tmp/prefix
# Wine links the user's Documents folder to the home folder: one of the test's own.
export HOME=$tmp/home
mkdir -p "$HOME"
wineserver=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver64)}
TOP=$tmp/drive app_pid=""
mkdir -p "$TOP"
source "$src/tests/gui_drive.sh"
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  "$wineserver" -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
# The display, before Wine's first process: Wine's desktop starts with it.
start_display || xvfb_pid=""
# No start-menu entries on this machine's own desktop.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}
full=$version
case $full in *.*.*) ;; *) full=$full.0 ;; esac
IFS=. read -r major minor _ <<<"$full"
if [ "$minor" -gt 0 ]; then lower=$major.$((minor - 1)).0; else lower=$((major - 1)).0.0; fi

for v in "$version" "$lower"; do
  bash "$src/packaging/make_msi.sh" "$tmp/quorvant-$v.msi" "$v" "$gui" "$cli" "$src" \
    >"$tmp/make.log" 2>&1 || { cat "$tmp/make.log" >&2; echo "FAIL: make_msi.sh $v" >&2; exit 1; }
done
msi=$tmp/quorvant-$version.msi
echo "msi: $(stat -c %s "$msi") bytes"

# --- the tables -----------------------------------------------------------
prop() { WINDOWS_LANGUAGE=ru msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' -v k="$1" '$1 == k { print $2 }'; }
[ "$(prop ProductName)" = "Quorvant — генератор списков ссылок" ] || fail "ProductName is '$(prop ProductName)'"
[ "$(prop ProductVersion)" = "$full" ] || fail "ProductVersion is '$(prop ProductVersion)', not $full"
[ "$(prop ALLUSERS)" = 1 ] || fail "not a per-machine install: ALLUSERS is '$(prop ALLUSERS)'"
[ "$(prop ProductLanguage)" = 1049 ] || fail "ProductLanguage is '$(prop ProductLanguage)'"
for k in Manufacturer ARPPRODUCTICON ARPHELPLINK UpgradeCode; do
  [ -n "$(prop $k)" ] || fail "no $k in the Property table"
done
dirs=$(msiinfo export "$msi" Directory | tr -d '\r')
grep -qP '^INSTALLDIR\tProgramFiles64Folder\tQuorvant$' <<<"$dirs" ||
  fail "the programs do not go to Program Files\\Quorvant: $dirs"
grep -qP '^ProgramMenuFolder\tTARGETDIR\t' <<<"$dirs" || fail "no Start-menu folder: $dirs"
[ "$(WINDOWS_LANGUAGE=ru msiinfo export "$msi" _ForceCodepage | tr -d '\r' | sed -n 3p)" = $'1251\t_ForceCodepage' ] ||
  fail "the string pool is not code page 1251"
template=$(WINDOWS_LANGUAGE=ru msiinfo suminfo "$msi" | sed -n 's/^Template: //p')
[ "$template" = "x64;1049" ] || fail "the summary's platform and language are '$template', not x64;1049"
shortcuts=$(WINDOWS_LANGUAGE=ru msiinfo export "$msi" Shortcut | tr -d '\r' | awk -F'\t' 'NR > 3 { print $1 "|" $12 }')
[ "$shortcuts" = "StartMenuShortcut|PersonalFolder" ] ||
  fail "the shortcut's working folder is not the Documents folder: [$shortcuts]"

# --- under Wine -----------------------------------------------------------
msiexec() {
  # Wine hands on only the low 8 bits of an exit code.
  timeout 120 "$wine" msiexec "$@" >>"$tmp/msiexec.log" 2>&1
  local rc=$?
  "$wineserver" -w
  return $rc
}
drive=$WINEPREFIX/drive_c
dir=$drive/Program\ Files/Quorvant
# The uninstall entries of the product, one "name|version" a line, read from
# the machine's registry file as Wine writes it (non-ASCII as \xNNNN).
entries() {
  python3 - "$WINEPREFIX/system.reg" <<'EOF'
import re, sys
key = re.compile(r'^\[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\[^\]]+\]')
cur, found = None, {}
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if line.startswith("["):
        cur = {} if key.match(line) else None
        if cur is not None:
            found[line] = cur
    elif cur is not None and line.startswith('"'):
        m = re.match(r'"([^"]+)"="(.*)"\s*$', line)
        if m:
            cur[m.group(1)] = re.sub(r'\\x([0-9a-fA-F]{1,4})', lambda h: chr(int(h.group(1), 16)), m.group(2))
for v in found.values():
    if v.get("Publisher") == "Quorvant":
        print(v.get("DisplayName", "") + "|" + v.get("DisplayVersion", "") + "|" + v.get("HelpLink", "") + "|" + v.get("DisplayIcon", "-"))
EOF
}
# Wine's installer puts a per-machine shortcut into the user's Start menu,
# Windows into the one of all users: either will do.
shortcut() {
  find "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs" \
       "$drive/users"/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs \
       -maxdepth 1 -name Quorvant.lnk 2>/dev/null
}

# The prefix as it is before any install.
"$wine" cmd /c exit >/dev/null 2>&1
"$wineserver" -w
files_before=$(cd "$drive/Program Files" && ls -A | tr '\n' ' ')
msiexec /i "$tmp/quorvant-$lower.msi" /qn || fail "installing $lower failed: rc $?"
got=$(cd "$dir" 2>/dev/null && ls | tr '\n' ' ')
[ "$got" = "LICENSE README.md quorvant-gen.exe quorvant.exe " ] || fail "Program Files\\Quorvant holds [$got]"
[ -n "$(shortcut)" ] || fail "no Quorvant.lnk in the Start menu"
grep -q 'quorvant\.exe' "$(shortcut | head -1)" 2>/dev/null || fail "the shortcut does not lead to quorvant.exe"
# By its bare name, in a new cmd started elsewhere. (Checked before the
# upgrade: Wine's installer leaves an empty entry in PATH where it took the
# old folder off, and Wine's cmd searches no further than an empty entry.)
bare() { (cd "$tmp" && timeout 60 "$wine" cmd /c quorvant-gen --version 2>&1 | tr -d '\r'); }
out=$(bare)
[ "$out" = "quorvant-gen (Quorvant) $version" ] || fail "quorvant-gen by its bare name in cmd says '$out'"
e=$(entries)
[ "$(wc -l <<<"$e")" = 1 ] && [ "${e%%|*}" = "Quorvant — генератор списков ссылок" ] &&
  [ "$(cut -d'|' -f2 <<<"$e")" = "$lower" ] && [ "$(cut -d'|' -f3 <<<"$e")" = "https://quorvant.example/" ] ||
  fail "after installing $lower the uninstall entries are [$e]"

msiexec /i "$msi" /qn || fail "the upgrade to $version failed: rc $?"
e=$(entries)
[ "$(wc -l <<<"$e")" = 1 ] && [ "$(cut -d'|' -f2 <<<"$e")" = "$full" ] ||
  fail "after the upgrade the uninstall entries are [$e]"
out=$(cd "$drive" && timeout 60 "$wine" 'C:\Program Files\Quorvant\quorvant-gen.exe' --version | tr -d '\r')
[ "$out" = "quorvant-gen (Quorvant) $version" ] || fail "the installed quorvant-gen.exe --version says '$out'"
# The upgrade took the old folder off PATH and put the new one on: once.
path=$(timeout 60 "$wine" cmd /c 'echo %PATH%' 2>/dev/null | tr -d '\r')
[ "$(tr ';' '\n' <<<"$path" | grep -ci '^C:\\Program Files\\Quorvant\\\?\.\?$')" = 1 ] ||
  fail "after the upgrade PATH is [$path]"

# The shortcut's working folder, read from the .lnk: its string data after
# the header, the item list and the link information, in UTF-16 when the
# flags say so.
lnk_workdir() {
  python3 - "$1" <<'EOF'
import struct, sys
d = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", d, 0x14)[0]
at = 0x4C
if flags & 0x1:
    at += 2 + struct.unpack_from("<H", d, at)[0]
if flags & 0x2:
    at += struct.unpack_from("<I", d, at)[0]
wide = bool(flags & 0x80)
for bit in (0x4, 0x8, 0x10):  # name, relative path, working folder
    if not flags & bit:
        continue
    n = struct.unpack_from("<H", d, at)[0]
    size = n * 2 if wide else n
    text = d[at + 2:at + 2 + size].decode("utf-16-le" if wide else "cp1252")
    at += 2 + size
    if bit == 0x10:
        print(text.rstrip("\0").rstrip("\\"))
EOF
}
lnk=$(shortcut | head -1)
workdir=$(lnk_workdir "$lnk" 2>&1)
documents=$(timeout 60 "$wine" cmd /c 'echo %USERPROFILE%\Documents' 2>/dev/null | tr -d '\r')
[ -n "$documents" ] && [ "${workdir,,}" = "${documents,,}" ] ||
  fail "the shortcut's working folder is [$workdir], not the Documents folder [$documents]"
user=${documents%\\*}
docs_unix=$(readlink -f "$drive/users/${user##*\\}/Documents")

# Started as the shortcut starts it, "В файл >>" (at 160, 156 of the client
# area) writes list.txt into the Documents folder.
if [ -n "$xvfb_pid" ]; then
  (cd "$drive" && exec timeout 60 "$wine" start /unix "$lnk") >"$tmp/app.log" 2>&1
  if main=$(window Quorvant 600); then
    locate_main
    click_at 160 156
    for _ in $(seq 100); do [ -s "$docs_unix/list.txt" ] && break; sleep 0.1; done
    [ "$(head -1 "$docs_unix/list.txt" 2>/dev/null | tr -d '\r')" = "http://www.example.com/page1/image#.jpg" ] ||
      fail_seen "no list.txt in the Documents folder ($docs_unix): $(ls "$docs_unix" 2>&1 | tr '\n' ' ')"
    [ -z "$(find "$drive" -name list.txt -not -path "$docs_unix/*" 2>/dev/null)" ] ||
      fail "list.txt was written elsewhere: $(find "$drive" -name list.txt)"
  else
    fail_seen "the program started from the shortcut shows no window: $(cat "$tmp/app.log")"
  fi
  # The program (and the list window it shows) go with Wine's processes.
  "$wineserver" -k
  "$wineserver" -w
else
  fail "Xvfb did not start"
fi

# 1603 (ERROR_INSTALL_FAILURE), cut to 8 bits.
msiexec /i "$tmp/quorvant-$lower.msi" /qn
rc=$?
[ "$rc" = $((1603 % 256)) ] || fail "the downgrade to $lower gave rc $rc, not 1603 cut to $((1603 % 256))"
e=$(entries)
[ "$(wc -l <<<"$e")" = 1 ] && [ "$(cut -d'|' -f2 <<<"$e")" = "$full" ] ||
  fail "after the refused downgrade the uninstall entries are [$e]"

msiexec /x "$msi" /qn || fail "uninstalling failed: rc $?"
[ ! -e "$dir" ] || fail "Program Files\\Quorvant is still there: $(ls "$dir")"
[ "$(cd "$drive/Program Files" && ls -A | tr '\n' ' ')" = "$files_before" ] ||
  fail "Program Files held [$files_before] before the install, [$(cd "$drive/Program Files" && ls -A | tr '\n' ' ')] after the uninstall"
[ -s "$docs_unix/list.txt" ] || fail "the uninstall took the user's list.txt from Documents"
out=$(bare)
[[ "$out" != *"quorvant-gen (Quorvant)"* ]] || fail "quorvant-gen still runs by its bare name after the uninstall"
[ -z "$(shortcut)" ] || fail "the shortcut is still there"
[ -z "$(entries)" ] || fail "the uninstall entry is still there: $(entries)"
! grep -qi '^\[Software\\\\Quorvant' "$WINEPREFIX/system.reg" || fail "HKLM\\Software\\Quorvant is still there"

[ "$status" = 0 ] && echo "ok: installed $lower, upgraded to $full, downgrade refused, uninstalled"
[ "$status" = 0 ] || sed 's/^/msiexec: /' "$tmp/msiexec.log" >&2
exit "$status"
