#!/bin/bash
# Compares the man page of quorvant-gen with what the program itself says:
# every option of --help is in the man page and the other way round, with the
# same argument and default; the same exit codes; the same version.
# Usage: check_manpage.sh QUORVANT-GEN MANPAGE
set -euo pipefail
gen=$1
man=$2
export LC_ALL=C.UTF-8

help=$("$gen" --help)
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# --- options: one line "NAME arg|-" per option, sorted ---------------------
# In --help an option line starts with spaces and a dash; the option part ends
# at the first run of two or more spaces.
help_opts=$(printf '%s\n' "$help" | awk '
  /^ +-/ {
    line = $0; sub(/^ +/, "", line)
    optline = line; sub(/  .*/, "", optline); gsub(/,/, " ", optline)
    n = split(optline, t, / +/)
    arg = "-"
    for (i = 1; i <= n; i++) if (t[i] !~ /^-/) arg = "arg"
    for (i = 1; i <= n; i++) if (t[i] ~ /^-/) print t[i], arg
  }' | sort)

# In the man page an option is the line after .TP in the OPTIONS section.
man_opts=$(awk '
  /^\.SH/ { in_opts = ($0 ~ /^\.SH +"?OPTIONS/) }
  in_opts && after_tp {
    line = $0
    gsub(/\\-/, "-", line); gsub(/\\f[RPBI]/, "", line); gsub(/"/, " ", line); gsub(/,/, " ", line)
    sub(/^\.[A-Z]+ /, "", line)
    n = split(line, t, / +/)
    arg = "-"
    for (i = 1; i <= n; i++) if (t[i] != "" && t[i] !~ /^-/) arg = "arg"
    for (i = 1; i <= n; i++) if (t[i] ~ /^-/) print t[i], arg
  }
  { after_tp = ($0 ~ /^\.TP/) }' "$man" | sort)

[ -n "$help_opts" ] || fail "no options found in --help"
[ -n "$man_opts" ] || fail "no options found in $man"
while read -r opt arg; do
  [ -n "$opt" ] || continue
  grep -qx -- "$opt $arg" <<<"$man_opts" ||
    fail "--help has option $opt ($arg) that the man page lacks or describes differently"
done <<<"$help_opts"
while read -r opt arg; do
  [ -n "$opt" ] || continue
  grep -qx -- "$opt $arg" <<<"$help_opts" ||
    fail "the man page has option $opt ($arg) that --help lacks or describes differently"
done <<<"$man_opts"

# --- defaults ---------------------------------------------------------------
# --help gives a default as "(по умолчанию X)" or "(X)" at the end of the
# option's line; the man page as "Default X." in the option's paragraph.
# Only short values (numbers, symbols) are compared; words are prose.
help_defaults=$(printf '%s\n' "$help" | awk '
  /^ +-/ && match($0, /\([^()]*\)$/) {
    v = substr($0, RSTART + 1, RLENGTH - 2); sub(/^по умолчанию /, "", v)
    if (v !~ /^[0-9]+$/ && v !~ /^[^A-Za-z ]+$/) next
    optline = $0; sub(/^ +/, "", optline); sub(/  .*/, "", optline)
    n = split(optline, t, /[ ,]+/)
    for (i = 1; i <= n; i++) if (t[i] ~ /^--/) print t[i], v
  }' | sort)
man_defaults=$(awk '
  function flush() {
    if (opt != "" && match(text, /Default [^ .:]+ ?\./)) {
      v = substr(text, RSTART + 8, RLENGTH - 9); sub(/ $/, "", v); print opt, v
    }
    opt = ""; text = ""
  }
  /^\.(SH|SS|TP)/ { flush(); after_tp = ($0 ~ /^\.TP/); next }
  after_tp {
    line = $0; gsub(/\\-/, "-", line)
    if (match(line, /--[a-z0-9]+/)) opt = substr(line, RSTART, RLENGTH)
    after_tp = 0; next
  }
  { line = $0; sub(/^\.[A-Z]+ /, "", line); text = text " " line }
  END { flush() }' "$man" | sort)
[ -n "$help_defaults" ] || fail "no defaults found in --help"
if [ "$help_defaults" != "$man_defaults" ]; then
  fail "defaults differ (--help | man page):"
  diff <(printf '%s\n' "$help_defaults") <(printf '%s\n' "$man_defaults") | sed 's/^/  /' >&2 || true
fi

# --- exit codes ---------------------------------------------------------------
# --help: "Код возврата: 0 - ...; 1 - ...", possibly over several lines.
help_codes=$(printf '%s\n' "$help" | sed -n '/^Код возврата:/,$p' | grep -o '[0-9]\+ -' | tr -dc '0-9\n' | sort -n)
man_codes=$(awk '
  /^\.SH/ { in_exit = ($0 ~ /^\.SH +"?EXIT STATUS/) }
  in_exit && after_tp && /^\.B +[0-9]+$/ { print $2 }
  { after_tp = ($0 ~ /^\.TP/) }' "$man" | sort -n)
[ -n "$help_codes" ] || fail "no exit codes found in --help"
[ "$help_codes" = "$man_codes" ] ||
  fail "exit codes differ: --help has ${help_codes//$'\n'/ }, the man page has ${man_codes//$'\n'/ }"

# --- version ------------------------------------------------------------------
version=$("$gen" --version | awk '{ print $NF }')
grep -q "^\.TH .*\"Quorvant $version\"" "$man" ||
  fail "the man page's .TH line does not name version $version"

if [ "$status" = 0 ]; then
  echo "man page matches --help: $(wc -l <<<"$help_opts") options, exit codes ${help_codes//$'\n'/ }, version $version"
fi
exit "$status"
