#!/bin/bash
# The Windows installer under Wine, in a scratch prefix of its own: its tables,
# a silent install that shows no window (the files, the Start-menu shortcut,
# the uninstall entry with its Russian name, version, size and folder), the
# installed quorvant-gen.exe, an upgrade from a lower version, a refused
# downgrade, a silent uninstall; PATH gains the folder once and no empty
# entry, and is as before after the uninstall.
# The shortcut names no working folder: started from it where the user may
# write, "В файл >>" writes list.txt there; a second user (nobody, in a
# prefix of its own, with the first user's install folder) started from it
# in the install folder, or in that folder without it, writes its own
# Documents\list.txt. quorvant-gen runs by its bare name in a new cmd while
# installed and not after; the uninstall leaves Program Files as it was and
# the user's list.
# Then the installer's pages: without /qn, the welcome page ("Установить"),
# progress, the finish page, whose "Готово" starts the program; run again,
# the page that removes it, then its own finish page. SHOT_DIR keeps a
# screenshot of each page.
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
  [ -d "$tmp/second/prefix" ] &&
    setpriv --reuid=nobody --regid=nogroup --clear-groups env WINEPREFIX="$tmp/second/prefix" "$wineserver" -k >/dev/null 2>&1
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
[ "$shortcuts" = "StartMenuShortcut|" ] || fail "the shortcut names a working folder: [$shortcuts]"
# The pages: each dialog of the sequence, its buttons, their events.
table() { WINDOWS_LANGUAGE=ru msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4; }
[ "$(table Dialog | cut -f1 | sort | tr '\n' ' ')" = "CancelDlg ExitDlg FatalErrorDlg MaintenanceDlg ProgressDlg UserExitDlg WelcomeDlg " ] ||
  fail "the dialogs are [$(table Dialog | cut -f1 | tr '\n' ' ')]"
[ "$(table InstallUISequence | awk -F'\t' '$1 ~ /Dlg$/ { print $1 "|" $2 "|" $3 }' | sort -t'|' -k3n | tr '\n' ' ')" = \
  "FatalErrorDlg||-3 UserExitDlg||-2 ExitDlg||-1 MaintenanceDlg|Installed|790 WelcomeDlg|NOT Installed|1297 ProgressDlg||1299 " ] ||
  fail "the dialogs' sequence is [$(table InstallUISequence | tr '\n' ' ')]"
controls=$(table Control | awk -F'\t' '{ print $1 "|" $2 "|" $10 }')
for c in "WelcomeDlg|Install|Установить" "WelcomeDlg|Folder|[INSTALLDIR]" "ExitDlg|Launch|Запустить Quorvant" \
         "MaintenanceDlg|Remove|Удалить" "ProgressDlg|ProgressBar|Ход установки"; do
  grep -qxF "$c" <<<"$controls" || fail "no control $c: [$controls]"
done
events=$(table ControlEvent | awk -F'\t' '{ print $1 "|" $2 "|" $3 "|" $4 }')
for e in "WelcomeDlg|Install|EndDialog|Return" "ExitDlg|Finish|DoAction|LaunchQuorvant" \
         "MaintenanceDlg|Remove|[REMOVE]|ALL"; do
  grep -qxF "$e" <<<"$events" || fail "no event $e: [$events]"
done
# Every control an event, a mapping or a condition names is on its dialog.
for t in ControlEvent EventMapping ControlCondition; do
  while IFS=$'\t' read -r d c _; do
    grep -qxF "$d|$c" <<<"$(cut -d'|' -f1,2 <<<"$controls")" || fail "$t names $d|$c, which is no control"
  done < <(table $t)
done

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
            cur[m.group(1)] = re.sub(r'\\x([0-9a-fA-F]{1,4})', lambda h: chr(int(h.group(1), 16)), m.group(2)).replace("\\\\", "\\")
        m = re.match(r'"([^"]+)"=dword:([0-9a-fA-F]+)\s*$', line)
        if m:
            cur[m.group(1)] = str(int(m.group(2), 16))
for v in found.values():
    if v.get("Publisher") == "Quorvant":
        print(v.get("DisplayName", "") + "|" + v.get("DisplayVersion", "") + "|" + v.get("HelpLink", "") + "|" + v.get("DisplayIcon", "-") + "|" + v.get("InstallLocation", "") + "|" + v.get("EstimatedSize", ""))
EOF
}
# The system's PATH as the registry holds it (what a new process gets).
system_path() {
  python3 - "$WINEPREFIX/system.reg" <<'EOF'
import re, sys
section = False
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if line.startswith("["):
        section = line.lower().startswith(r"[system\\currentcontrolset\\control\\session manager\\environment]")
    elif section and line.lower().startswith('"path"='):
        value = line.split("=", 1)[1].strip()
        value = re.sub(r'^str\(2\):', "", value)
        print(value.strip('"').replace("\\\\", "\\"))
EOF
}
# PATH has the install folder $1 times and no empty entry.
check_path() {
  local p
  p=$(system_path)
  [ "$(tr ';' '\n' <<<"$p" | grep -ci '^C:\\Program Files\\Quorvant\\\?\.\?$')" = "$1" ] ||
    fail "$2: PATH has the install folder not $1 time(s): [$p]"
  [[ ";$p;" != *";;"* ]] || fail "$2: PATH has an empty entry: [$p]"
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
path_before=$(system_path)
[ -n "$path_before" ] || fail "no PATH in the registry"
# Silent: not one window while it runs.
quiet_install() {
  msiexec /i "$tmp/quorvant-$lower.msi" /qn &
  quiet=$!
  seen=""
  while kill -0 "$quiet" 2>/dev/null; do
    seen+=$(xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do xdotool getwindowname "$w"; done)
    sleep 0.1
  done
  wait "$quiet"
}
quiet_install
rc=$?
# On a loaded machine Wine's first installer in a new prefix has once ended
# at once with 1, having written nothing and installed nothing: that is run
# once more, and said. Any other failure fails.
if [ "$rc" = 1 ] && [ ! -s "$tmp/msiexec.log" ] && [ ! -e "$dir" ]; then
  echo "note: the first silent install ended with 1 and no word; run again" >&2
  quiet_install
  rc=$?
fi
[ "$rc" = 0 ] || fail "installing $lower failed: rc $rc"
[ -z "$seen" ] || fail "the silent install showed windows: [$seen]"
check_path 1 "after installing $lower"
got=$(cd "$dir" 2>/dev/null && ls | tr '\n' ' ')
[ "$got" = "LICENSE README.md quorvant-gen.exe quorvant.exe " ] || fail "Program Files\\Quorvant holds [$got]"
[ -n "$(shortcut)" ] || fail "no Quorvant.lnk in the Start menu"
grep -q 'quorvant\.exe' "$(shortcut | head -1)" 2>/dev/null || fail "the shortcut does not lead to quorvant.exe"
# By its bare name, in a new cmd started elsewhere.
bare() { (cd "$tmp" && timeout 60 "$wine" cmd /c quorvant-gen --version 2>&1 | tr -d '\r'); }
out=$(bare)
[ "$out" = "quorvant-gen (Quorvant) $version" ] || fail "quorvant-gen by its bare name in cmd says '$out'"
e=$(entries)
[ "$(wc -l <<<"$e")" = 1 ] && [ "${e%%|*}" = "Quorvant — генератор списков ссылок" ] &&
  [ "$(cut -d'|' -f2 <<<"$e")" = "$lower" ] && [ "$(cut -d'|' -f3 <<<"$e")" = "https://quorvant.example/" ] ||
  fail "after installing $lower the uninstall entries are [$e]"
# Its folder and its size (in KiB: the files', give or take a block each).
[ "$(cut -d'|' -f5 <<<"$e")" = 'C:\Program Files\Quorvant\' ] || fail "the uninstall entry's folder: [$e]"
kib=$(( ($(cat "$dir"/* | wc -c) + 1023) / 1024 ))
size=$(cut -d'|' -f6 <<<"$e")
[ -n "$size" ] && [ "$size" -ge $((kib - 4)) ] && [ "$size" -le $((kib + 4)) ] ||
  fail "the uninstall entry's size is [$size], the files take $kib KiB"

msiexec /i "$msi" /qn || fail "the upgrade to $version failed: rc $?"
e=$(entries)
[ "$(wc -l <<<"$e")" = 1 ] && [ "$(cut -d'|' -f2 <<<"$e")" = "$full" ] ||
  fail "after the upgrade the uninstall entries are [$e]"
out=$(cd "$drive" && timeout 60 "$wine" 'C:\Program Files\Quorvant\quorvant-gen.exe' --version | tr -d '\r')
[ "$out" = "quorvant-gen (Quorvant) $version" ] || fail "the installed quorvant-gen.exe --version says '$out'"
# The upgrade took the old folder off PATH and put the new one on: once,
# with no empty entry left, and cmd still finds the program.
check_path 1 "after the upgrade"
out=$(bare)
[ "$out" = "quorvant-gen (Quorvant) $version" ] || fail "after the upgrade quorvant-gen by its bare name says '$out'"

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
[ -z "$workdir" ] || fail "the shortcut names the working folder [$workdir]"
documents=$(timeout 60 "$wine" cmd /c 'echo %USERPROFILE%\Documents' 2>/dev/null | tr -d '\r')
user=${documents%\\*}
docs_unix=$(readlink -f "$drive/users/${user##*\\}/Documents")

# Clicks "В файл >>" (at 160, 156 of the client area) in the program started
# by the command $2..., and waits for the list in the Unix folder $1.
list_written() {
  local folder=$1
  shift
  "$@" >"$tmp/app.log" 2>&1
  if main=$(window Quorvant 600); then
    locate_main
    click_at 160 156
    for _ in $(seq 100); do [ -s "$folder/list.txt" ] && break; sleep 0.1; done
    [ "$(head -1 "$folder/list.txt" 2>/dev/null | tr -d '\r')" = "http://www.example.com/page1/image#.jpg" ] ||
      fail_seen "$label: no list.txt in $folder: [$(ls "$folder" 2>&1 | tr '\n' ' ')]"
  else
    fail_seen "$label: the program shows no window: $(cat "$tmp/app.log")"
  fi
}

if [ -n "$xvfb_pid" ]; then
  # Started from the shortcut in a folder the user may write, it works there.
  mkdir "$drive/work"
  label="from the shortcut in C:\\work"
  list_written "$drive/work" sh -c 'cd "$1" && exec timeout 60 "$2" start /unix "$3"' sh "$drive/work" "$wine" "$lnk"
  [ -z "$(find "$drive" -name list.txt -not -path "$drive/work/*" 2>/dev/null)" ] ||
    fail "list.txt was written elsewhere: $(find "$drive" -name list.txt)"
  # The program (and the list window it shows) go with Wine's processes.
  "$wineserver" -k
  "$wineserver" -w

  # A second user, who may not write the install folder: nobody, with a
  # prefix of its own that has the first user's Program Files\Quorvant.
  chmod 755 "$tmp" "$WINEPREFIX" "$drive" "$drive/Program Files"
  second=$tmp/second
  mkdir -p "$second/home"
  chown -R nobody "$second"
  as_nobody() {
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env HOME="$second/home" WINEPREFIX="$second/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="$WINEDLLOVERRIDES" "$@"
  }
  as_nobody timeout 120 "$wine" wineboot -i >/dev/null 2>&1
  as_nobody "$wineserver" -w
  ln -s "$dir" "$second/prefix/drive_c/Program Files/Quorvant"
  cp "$lnk" "$second/Quorvant.lnk"
  chmod 644 "$second/Quorvant.lnk"
  nobody_docs=$(readlink -f "$second/prefix/drive_c/users/nobody/Documents")
  label="nobody from the shortcut in the install folder"
  list_written "$nobody_docs" sh -c 'cd "$1" && shift && exec "$@"' sh "$dir" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env HOME="$second/home" WINEPREFIX="$second/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="$WINEDLLOVERRIDES" \
    timeout 60 "$wine" start /unix "$second/Quorvant.lnk"
  as_nobody "$wineserver" -k
  as_nobody "$wineserver" -w
  rm -f "$nobody_docs/list.txt"
  label="nobody in the install folder"
  list_written "$nobody_docs" sh -c 'cd "$1" && shift && exec "$@" &' sh "$dir" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env HOME="$second/home" WINEPREFIX="$second/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="$WINEDLLOVERRIDES" \
    timeout 60 "$wine" 'C:\Program Files\Quorvant\quorvant.exe'
  as_nobody "$wineserver" -k
  as_nobody "$wineserver" -w
  [ -z "$(ls -A "$dir" | grep -v -x -e LICENSE -e README.md -e quorvant-gen.exe -e quorvant.exe)" ] ||
    fail "the install folder holds [$(ls -A "$dir" | tr '\n' ' ')]"
  docs_unix=$drive/work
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
[ -s "$docs_unix/list.txt" ] || fail "the uninstall took the user's list.txt"
[ "$(system_path)" = "$path_before" ] || fail "PATH was [$path_before] before the install, [$(system_path)] after the uninstall"
out=$(bare)
[[ "$out" != *"quorvant-gen (Quorvant)"* ]] || fail "quorvant-gen still runs by its bare name after the uninstall"
[ -z "$(shortcut)" ] || fail "the shortcut is still there"
[ -z "$(entries)" ] || fail "the uninstall entry is still there: $(entries)"
! grep -qi '^\[Software\\\\Quorvant' "$WINEPREFIX/system.reg" || fail "HKLM\\Software\\Quorvant is still there"

# --- the installer's pages ------------------------------------------------
# A page of the installer, in $id: once the installer's log shows that the
# dialog $1 has started, its window, titled $4 (the install's pages, the
# removal's, the last ones), other than the page before ($id); $3 "quiet":
# it may be gone before it is seen. A screenshot of it goes to SHOT_DIR as
# msi-$2.png.
page() {
  local before=${id:-} found=""
  for _ in $(seq 300); do
    if tr -d '\0' <"$tmp/ui.log" 2>/dev/null | grep -q "Action start [0-9:]*: $1\.$"; then
      found=$(xdotool search --onlyvisible --name "^$4 $full\$" 2>/dev/null | grep -vx "${before:-none}" | sort -rn | head -1)
      [ -n "$found" ] && break
    fi
    sleep 0.1
  done
  id=$found
  if [ -z "$id" ]; then
    [ "${3:-}" = quiet ] || fail_seen "no page $1: $(tr -d '\0' <"$tmp/ui.log" 2>/dev/null | grep 'Action start' | tail -3)"
    return 1
  fi
  [ "${3:-}" = quiet ] || sleep 0.5
  [ -z "${SHOT_DIR:-}" ] || { mkdir -p "$SHOT_DIR" && import -window "$id" "$SHOT_DIR/msi-$2.png"; }
}
# A click at x, y of page $1 in the installer's units: a page is 300 of them
# wide, whatever its size on the screen.
page_click() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  xdotool mousemove $((X + $2 * WIDTH / 300)) $((Y + $3 * HEIGHT / 180)) click 1
}
with_pages() {
  rm -f "$tmp/ui.log"
  (cd "$tmp" && exec timeout 120 "$wine" msiexec /i "$msi" /l*v 'ui.log') >>"$tmp/msiexec.log" 2>&1 &
  installer=$!
}
if [ -n "$xvfb_pid" ]; then
  with_pages
  # Welcome, with the folder and "Установить" (at 150..216, 152..169).
  id=""
  if page WelcomeDlg welcome "" "Установка Quorvant"; then
    page_click "$id" 183 160
    # The progress page is up while the files go in; its picture, if the
    # install takes long enough to be caught.
    page ProgressDlg progress quiet "Установка Quorvant"
    if page ExitDlg finish "" "Программа установки Quorvant"; then
      # "Запустить Quorvant" is ticked: "Готово" (222..288) starts the program.
      page_click "$id" 255 160
      if main=$(window Quorvant 300); then
        [ -z "${SHOT_DIR:-}" ] || import -window "$main" "$SHOT_DIR/msi-started.png"
      else
        fail_seen "\"Готово\" with \"Запустить Quorvant\" did not start the program"
      fi
    fi
  fi
  wait "$installer" || fail "the install with its pages: rc $?"
  [ -x "$dir/quorvant.exe" ] || fail "the install with its pages put no quorvant.exe in Program Files"
  "$wineserver" -k
  "$wineserver" -w
  # Again: the installed product's page, "Удалить" (150..216), and the
  # finish page that says it is gone.
  with_pages
  id=""
  if page MaintenanceDlg remove "" "Удаление Quorvant"; then
    page_click "$id" 183 160
    page ProgressDlg removing quiet "Установка Quorvant"
    if page ExitDlg removed "" "Программа установки Quorvant"; then page_click "$id" 255 160; fi
  fi
  wait "$installer" || fail "the removal with its pages: rc $?"
  "$wineserver" -w
  [ ! -e "$dir" ] || fail "the removal with its pages left Program Files\\Quorvant: $(ls "$dir")"
  [ -z "$(entries)" ] || fail "the removal with its pages left the uninstall entry: $(entries)"
fi

[ "$status" = 0 ] && echo "ok: installed $lower, upgraded to $full, downgrade refused, uninstalled; the pages installed and removed it"
[ "$status" = 0 ] || sed 's/^/msiexec: /' "$tmp/msiexec.log" >&2
exit "$status"
