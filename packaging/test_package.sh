#!/bin/bash
# Installs the build into a scratch prefix and checks what a desktop expects;
# builds the Debian package, inspects it and runs quorvant-gen from it.
# Usage: test_package.sh BUILD_DIR VERSION APP_ID HAVE_GUI CMAKE CPACK
# Exit 77 (skipped) only when a needed tool is missing.
set -euo pipefail
build=$1 version=$2 app=$3 have_gui=$4 cmake=$5 cpack=$6
export LC_ALL=C.UTF-8

missing=""
for tool in desktop-file-validate appstreamcli dpkg-deb dpkg-shlibdeps file lintian readelf objdump; do
  command -v "$tool" >/dev/null || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "SKIP: missing tools:$missing (packages desktop-file-utils, appstream, dpkg-dev, file, lintian, binutils)"
  exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# The files every installation must hold, relative to the prefix.
expected() {
  echo bin/quorvant-gen
  [ "$have_gui" = 1 ] && echo bin/quorvant
  echo "share/applications/$app.desktop"
  echo "share/metainfo/$app.metainfo.xml"
  for size in 16 32 48 128; do echo "share/icons/hicolor/${size}x$size/apps/$app.png"; done
  echo "share/icons/hicolor/scalable/apps/$app.svg"
  echo share/man/man1/quorvant-gen.1.gz
  [ "$have_gui" = 1 ] && echo share/man/man1/quorvant.1.gz
  echo share/doc/quorvant/copyright
  echo share/doc/quorvant/changelog.gz
}
expected | sort >"$tmp/expected"

# --- cmake --install ----------------------------------------------------------
prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log"
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$tmp/installed"
if ! cmp -s "$tmp/expected" "$tmp/installed"; then
  fail "installed files differ from the expected list (- expected, + installed):"
  diff -u "$tmp/expected" "$tmp/installed" | tail -n +3 >&2 || true
fi

for size in 16 32 48 128; do
  png=$prefix/share/icons/hicolor/${size}x$size/apps/$app.png
  [ -f "$png" ] || continue
  file -b "$png" | grep -q "^PNG image data, $size x $size," ||
    fail "$png is not a $size x $size PNG: $(file -b "$png")"
done
svg=$prefix/share/icons/hicolor/scalable/apps/$app.svg
[ ! -f "$svg" ] || file -b "$svg" | grep -q "SVG" || fail "$svg is not an SVG: $(file -b "$svg")"

desktop=$prefix/share/applications/$app.desktop
if [ -f "$desktop" ]; then
  out=$(desktop-file-validate "$desktop" 2>&1) || true
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  # The entry must start an installed program and name an installed icon.
  exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ "$icon" = "$app" ] || fail "desktop entry: Icon=$icon, the icons are installed as $app"
  if [ "$have_gui" = 1 ]; then
    [ -x "$prefix/bin/$exec_cmd" ] || fail "desktop entry: Exec=$exec_cmd is not installed in bin/"
  fi
  if ! grep -q '^Name\[ru\]=' "$desktop" || ! grep -q '^Comment\[ru\]=' "$desktop"; then
    fail "desktop entry: no Russian Name or Comment"
  fi
fi

metainfo=$prefix/share/metainfo/$app.metainfo.xml
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" >"$tmp/appstream.log" 2>&1 ||
    fail "appstreamcli validate --no-net: $(cat "$tmp/appstream.log")"
  grep -q "<id>$app</id>" "$metainfo" || fail "metainfo: the id is not $app"
  grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$metainfo" ||
    fail "metainfo: the launchable is not $app.desktop"
  grep -q "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" ||
    fail "metainfo: the project licence is not GPL-3.0-or-later"
  # The newest release (listed first) must be this version.
  first_release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
  [ "$first_release" = "$version" ] ||
    fail "metainfo: the newest release is $first_release, the project is $version"
fi

# The licence, as Debian's machine-readable copyright file.
copyright=$prefix/share/doc/quorvant/copyright
if [ -f "$copyright" ]; then
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
    fail "copyright: not in Debian's machine-readable format"
  grep -q '^License: GPL-3.0-or-later$' "$copyright" || fail "copyright: the licence is not GPL-3.0-or-later"
fi

for man_gz in "$prefix"/share/man/man1/*.1.gz; do
  [ -f "$man_gz" ] || continue
  gzip -t "$man_gz" || fail "$man_gz is not a valid gzip file"
  if command -v groff >/dev/null; then
    warnings=$(zcat "$man_gz" | groff -man -Tutf8 -ww -z 2>&1) || true
    [ -z "$warnings" ] || fail "groff warnings in $(basename "$man_gz"): $warnings"
  fi
done

# --- the Debian package -------------------------------------------------------
# Built in the build directory, written to a scratch directory.
(cd "$build" && "$cpack" -G DEB -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log" >&2
  fail "cpack -G DEB failed"
  exit 1
}
debs=("$tmp"/pkg/*.deb)
if [ "${#debs[@]}" != 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "expected one .deb, cpack made: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "quorvant_${version}_$arch.deb" ] ||
  fail "package file is $(basename "$deb"), expected quorvant_${version}_$arch.deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvant ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
# Computed by dpkg-shlibdeps: versioned dependencies on the C and C++ runtimes,
# and on Qt when the desktop program is in the package.
needed="libc6 libstdc++6"
[ "$have_gui" = 1 ] && needed="$needed libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n"
depends_names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for pkg in $needed; do
  grep -qxF "$pkg" <<<"$depends_names" || fail "Depends lacks $pkg: $depends"
done
grep -Eq '(^|, )libc6 \(>= [0-9]' <<<"$depends" ||
  fail "Depends has no versioned libc6, so it was not computed from the binaries: $depends"

# The files in the package: the same list under /usr, owned by root, programs
# executable.
dpkg-deb -c "$deb" >"$tmp/contents"
awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' "$tmp/contents" | sort >"$tmp/packaged"
if ! cmp -s "$tmp/expected" "$tmp/packaged"; then
  fail "files in the package differ from the expected list (- expected, + packaged):"
  diff -u "$tmp/expected" "$tmp/packaged" | tail -n +3 >&2 || true
fi
awk '$2 != "root/root" { print "  " $0 }' "$tmp/contents" >"$tmp/not_root"
[ ! -s "$tmp/not_root" ] || fail "files not owned by root/root:$(printf '\n')$(cat "$tmp/not_root")"
awk '$1 !~ /^d/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" { print "  " $0 }' "$tmp/contents" >"$tmp/bad_mode"
[ ! -s "$tmp/bad_mode" ] || fail "programs not mode 755:$(printf '\n')$(cat "$tmp/bad_mode")"

# --- Debian's checks ----------------------------------------------------------
# lintian: no error and no warning (information and pedantic notes may stay).
lintian --no-tag-display-limit "$deb" >"$tmp/lintian.log" 2>&1 || true
if grep -E '^(E|W): ' "$tmp/lintian.log" >"$tmp/lintian.bad"; then
  fail "lintian:$(printf '\n')$(cat "$tmp/lintian.bad")"
fi

# The hardening of each program, read from the binary: position-independent,
# relocations read-only and bound at start, the stack protector and the
# checked calls of _FORTIFY_SOURCE in use, control-flow protection.
hroot=$tmp/hardening
dpkg-deb -x "$deb" "$hroot"
for prog in "$hroot"/usr/bin/*; do
  name=$(basename "$prog")
  header=$(readelf -hW "$prog")
  dynamic=$(readelf -dW "$prog")
  symbols=$(readelf --dyn-syms -W "$prog")
  grep -q 'Type: *DYN' <<<"$header" && grep -q 'FLAGS_1.*PIE' <<<"$dynamic" ||
    fail "$name is not position-independent"
  readelf -lW "$prog" | grep -q GNU_RELRO || fail "$name has no read-only relocations (relro)"
  grep -Eq 'BIND_NOW|FLAGS.*\bNOW\b' <<<"$dynamic" || fail "$name is not bound at start (-z now)"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
  grep -o '__[a-z0-9_]*_chk\b' <<<"$symbols" | grep -qv '^__stack_chk' ||
    fail "$name calls no checked function (_FORTIFY_SOURCE)"
  # -fcf-protection: each function starts with an end-branch mark. (The
  # program as a whole is not marked: Debian 12's C start-up files are not.)
  # (All of the listing is read: pipefail would count a cut one as failed.)
  [ "$(uname -m)" != x86_64 ] || [ "$(objdump -d --no-show-raw-insn "$prog" | grep -c endbr64)" -gt 0 ] ||
    fail "$name has no control-flow protection (-fcf-protection)"
done

# --- run from the extracted package ---------------------------------------
root=$tmp/root
dpkg-deb -x "$deb" "$root"
got=$("$root/usr/bin/quorvant-gen" --version) || fail "quorvant-gen --version failed"
[ "$got" = "quorvant-gen (Quorvant) $version" ] ||
  fail "quorvant-gen --version says '$got', the package is $version"
list=$("$root/usr/bin/quorvant-gen" 'http://example.com/p@/i#.jpg' --end1 2 --end2 3 --digits2 2)
[ "$list" = "$(printf 'http://example.com/p1/i01.jpg\nhttp://example.com/p1/i02.jpg\nhttp://example.com/p1/i03.jpg\nhttp://example.com/p2/i01.jpg\nhttp://example.com/p2/i02.jpg\nhttp://example.com/p2/i03.jpg')" ] ||
  fail "packaged quorvant-gen made a wrong list: $list"

if [ "$have_gui" = 1 ]; then
  unresolved=$(ldd "$root/usr/bin/quorvant" | grep 'not found' || true)
  [ -z "$unresolved" ] || fail "packaged quorvant has unresolved libraries: $unresolved"
  if command -v xvfb-run >/dev/null; then
    # Started under Xvfb it must still be running after 3 seconds (timeout's
    # 124). The program's own status is kept apart from xvfb-run's: that one
    # has once been 5, a failure to remove its own temporary folder after
    # the program had run its 3 seconds.
    mkdir -p "$tmp/home" "$tmp/run"
    (cd "$tmp/run" && HOME=$tmp/home xvfb-run -a sh -c 'timeout 3 "$1"; echo "$?" >"$2"' sh \
      "$root/usr/bin/quorvant" "$tmp/gui.rc") >"$tmp/gui.log" 2>&1
    xvfb=$?
    rc=$(cat "$tmp/gui.rc" 2>/dev/null || echo "none, xvfb-run $xvfb")
    [ "$rc" = 124 ] || fail "packaged quorvant did not keep running under Xvfb (exit $rc): $(cat "$tmp/gui.log")"
  else
    echo "note: xvfb-run not found, the packaged quorvant was not started"
  fi
fi

if [ "$status" = 0 ]; then
  echo "ok: $(wc -l <"$tmp/expected") files installed and packaged in $(basename "$deb")"
  echo "Depends: $depends"
fi
exit "$status"
