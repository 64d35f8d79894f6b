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
(cd "$tmp" && WINDOWS_LANGUAGE=ru wixl -a x64 -o quorvant.msi -D Version="$version" quorvant.wxs)
# wixl leaves the database's code page neutral; Windows would then read the
# 1251 bytes in the system's own code page. (msibuild, like wixl, needs
# WINDOWS_LANGUAGE: without it both crash.)
printf '\r\n\r\n1251\t_ForceCodepage\r\n' >"$tmp/_ForceCodepage.idt"
# The folder of quorvant-gen.exe at the end of the system's PATH, taken off
# again on uninstall ("=": set, "-": removed on uninstall, "*": the system's
# variable; "[~];" keeps what PATH held before). The folder is named with a
# final "\." rather than the bare "\" of [INSTALLDIR]: Wine's cmd finds no
# program in a folder with a space in its name given with a final "\".
# wixl has no Environment element, so the table and the two actions that
# apply it go in here.
printf 'Environment\tName\tValue\tComponent_\r\ns72\tl255\tL255\ts72\r\nEnvironment\tEnvironment\r\n%s\r\n' \
  $'PATH\t=-*PATH\t[~];[INSTALLDIR].\tQuorvantGenExe' >"$tmp/Environment.idt"
(cd "$tmp" && WINDOWS_LANGUAGE=ru msibuild quorvant.msi -i _ForceCodepage.idt -i Environment.idt \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)")
# The summary's language is the product's: wixl writes 1033 whatever the
# package says. (-s sets the subject, the author, the platform and language,
# and the package code: the subject and the code stay the ones wixl wrote.)
summary=$(WINDOWS_LANGUAGE=ru msiinfo suminfo "$tmp/quorvant.msi")
subject=$(sed -n 's/^Subject: //p' <<<"$summary")
package=$(sed -n 's/^Revision number (UUID): //p' <<<"$summary")
(cd "$tmp" && WINDOWS_LANGUAGE=ru msibuild quorvant.msi -s "$subject" Quorvant "x64;1049" "$package")
mv "$tmp/quorvant.msi" "$out"
