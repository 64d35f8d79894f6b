#!/bin/bash
# Builds the Windows installer from quorvant.wxs with wixl, then sets the
# installer's string pool to code page 1251, so that its Russian texts (the
# program's name in the list of installed programs, the downgrade message)
# are stored as Windows-1251 and read back as such.
# Usage: make_msi.sh OUT.msi VERSION QUORVANT.EXE QUORVANT-GEN.EXE SOURCE_DIR
#   VERSION: major.minor[.patch]; SOURCE_DIR: the project's, for the README,
#   the licence and the icon.
set -euo pipefail
out=$1 version=$2 gui=$3 cli=$4 src=$5
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# An installer version has three parts; a release must raise it, or a new
# build installs beside the old one instead of replacing it.
case $version in
  *.*.*) ;;
  *.*) version=$version.0 ;;
  *) echo "make_msi.sh: version '$version' is not major.minor[.patch]" >&2; exit 2 ;;
esac

# wixl takes the files from the folder it runs in.
cp "$here/quorvant.wxs" "$src/README.md" "$src/LICENSE" "$src/packaging/icons/quorvant.ico" "$tmp/"
cp "$gui" "$tmp/quorvant.exe"
cp "$cli" "$tmp/quorvant-gen.exe"
# wixl encodes the tables' strings in the code page of WINDOWS_LANGUAGE; the
# Russian one is 1251.
# The size the uninstall entry tells, in KiB: the installed files'.
size=$(cd "$tmp" && stat -c %s quorvant.exe quorvant-gen.exe README.md LICENSE | awk '{ s += $1 } END { print int((s + 1023) / 1024) }')
(cd "$tmp" && WINDOWS_LANGUAGE=ru wixl -a x64 -o quorvant.msi -D Version="$version" -D EstimatedSize="$size" quorvant.wxs)
# wixl leaves the database's code page neutral; Windows would then read the
# 1251 bytes in the system's own code page. (msibuild, like wixl, needs
# WINDOWS_LANGUAGE: without it both crash.)
printf '\r\n\r\n1251\t_ForceCodepage\r\n' >"$tmp/_ForceCodepage.idt"
# The folder of quorvant-gen.exe at the start of the system's PATH, taken off
# again on uninstall ("=": set, "-": removed on uninstall, "*": the system's
# variable; ";[~]" keeps what PATH held before, after it). At the start, not
# the end: Wine's installer takes a folder off the end of PATH but leaves the
# ";" before it, so an upgrade left an empty entry (where Wine's cmd stops
# searching) and an uninstall a trailing ";"; off the start it takes the ";"
# after it too. The folder holds only the two programs, and only an
# administrator may write it. The folder is named with a
# final "\." rather than the bare "\" of [INSTALLDIR]: Wine's cmd finds no
# program in a folder with a space in its name given with a final "\".
# wixl has no Environment element, so the table and the two actions that
# apply it go in here.
printf 'Environment\tName\tValue\tComponent_\r\ns72\tl255\tL255\ts72\r\nEnvironment\tEnvironment\r\n%s\r\n' \
  $'PATH\t=-*PATH\t[INSTALLDIR].;[~]\tQuorvantGenExe' >"$tmp/Environment.idt"
# The installer's pages (packaging/msi-ui, one table a file: wixl writes no
# dialogs): welcome with the install folder, progress, finish (with
# "Запустить Quorvant"), cancelled, failed, and for an installed product the
# page that removes it; /qn shows none of them. Windows reads .idt files with
# CR LF line ends. The removal's page comes before the costing
# (CostInitialize), so that the REMOVE its "Удалить" sets decides every
# feature's and component's state as msiexec /x would (Wine's installer
# keeps the components' states once they are costed).
ui=()
for table in "$here"/msi-ui/*.idt; do
  sed 's/$/\r/' "$table" >"$tmp/$(basename "$table")"
  ui+=(-i "$(basename "$table")")
done
# The uninstall entry's folder (ARPINSTALLLOCATION, set once the folders
# are known) and its size: the EstimatedSize value of quorvant.wxs, written
# after the entry is made (Wine's RegisterProduct writes a size of 0 there,
# so it goes before WriteRegistryValues). The finish page's
# "Запустить Quorvant" starts the installed quorvant.exe without waiting.
(cd "$tmp" && WINDOWS_LANGUAGE=ru msibuild quorvant.msi -i _ForceCodepage.idt -i Environment.idt "${ui[@]}" \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)" \
  -q "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')" \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('SetInstallLocation', 1001)" \
  -q "UPDATE InstallExecuteSequence SET Sequence = 4900 WHERE Action = 'RegisterProduct'" \
  -q "INSERT INTO InstallUISequence (Action, Condition, Sequence) VALUES ('WelcomeDlg', 'NOT Installed', 1297)" \
  -q "INSERT INTO InstallUISequence (Action, Condition, Sequence) VALUES ('MaintenanceDlg', 'Installed', 790)" \
  -q "INSERT INTO InstallUISequence (Action, Sequence) VALUES ('ProgressDlg', 1299)" \
  -q "INSERT INTO InstallUISequence (Action, Sequence) VALUES ('ExitDlg', -1)" \
  -q "INSERT INTO InstallUISequence (Action, Sequence) VALUES ('UserExitDlg', -2)" \
  -q "INSERT INTO InstallUISequence (Action, Sequence) VALUES ('FatalErrorDlg', -3)" \
  -q "INSERT INTO Property (Property, Value) VALUES ('DefaultUIFont', 'QvFont')" \
  -q "INSERT INTO Property (Property, Value) VALUES ('LAUNCHAPP', '1')" \
  -q "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('LaunchQuorvant', 210, 'quorvant.exe', '')")
# The summary's language is the product's: wixl writes 1033 whatever the
# package says. (-s sets the subject, the author, the platform and language,
# and the package code: the subject and the code stay the ones wixl wrote.)
summary=$(WINDOWS_LANGUAGE=ru msiinfo suminfo "$tmp/quorvant.msi")
subject=$(sed -n 's/^Subject: //p' <<<"$summary")
package=$(sed -n 's/^Revision number (UUID): //p' <<<"$summary")
(cd "$tmp" && WINDOWS_LANGUAGE=ru msibuild quorvant.msi -s "$subject" Quorvant "x64;1049" "$package")
mv "$tmp/quorvant.msi" "$out"
