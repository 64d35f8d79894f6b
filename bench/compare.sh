#!/usr/bin/env bash
# Times quorvant-gen -o on a tmpfs against dd writing the same number of bytes
# with 1 MiB blocks (the write limit of the file system), to a new name and
# over an existing file of that size, one and two counters, and the same with
# range patterns (--glob: one range, which writes the very bytes of one
# counter, and two ranges), then every form of range pattern, each beside dd
# writing its own bytes (the FORMS table below). The commands run side by
# side: every round runs each of them once, and the medians of the rounds are
# compared. Also seq as a peer, and the peak memory.
#   bench/compare.sh [path/to/quorvant-gen] [lines]
#   ROUNDS=9 (rounds), DIR=/dev/shm (a tmpfs), SEQ=1 (0 leaves seq out),
#   ONLY=forms (only the FORMS table and its peak memory), ONLY=NAME (one row),
#   FILE_MB (the most a file may hold: 400 on a tmpfs, 8192 elsewhere),
#   BEFORE=path/to/another/quorvant-gen (timed beside it on every form)
# A tmpfs is memory the whole machine shares: no file written here may pass
# FILE_MB (every command runs under that file size limit, and a run that
# meets it stops the bench with a message), and no more than two files are
# kept at once. 10^7 lines of every form fit.
set -euo pipefail
GEN=${1:-build/cli/quorvant-gen}
N=${2:-10000000}
ROUNDS=${ROUNDS:-9}
SEQ=${SEQ:-1}
DIR=$(mktemp -d "${DIR:-/dev/shm}/quorvant-bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
OUT=$DIR/out
if [[ $(stat -f -c %T "$DIR") == tmpfs ]]; then
    FILE_MB=${FILE_MB:-400}
    if ((FILE_MB > 450)); then
        echo "compare.sh: FILE_MB=$FILE_MB on a tmpfs (memory): at most 450; use DIR=/var/tmp" >&2
        exit 2
    fi
else
    FILE_MB=${FILE_MB:-8192}
fi
ulimit -f $((FILE_MB * 1024))
# Runs a command that writes a file, and stops the bench when it fails (the
# file size limit, most likely).
make_file() {
    if ! eval "$1"; then
        echo "compare.sh: failed (a file past FILE_MB=$FILE_MB MB?): ${1//$DIR/DIR}" >&2
        exit 1
    fi
}

ONE="'$GEN' 'http://h/page@/image.jpg' --end1 $N"
TWO="'$GEN' 'http://h/page@/image#.jpg' --end1 1000 --end2 $((N / 1000))"
GONE="'$GEN' --glob 'http://h/page[1-$N]/image.jpg'"
GTWO="'$GEN' --glob 'http://h/[1-1000]/[1-$((N / 1000))].jpg'"
# Every form of range pattern, each about N lines, name|pattern: the last
# group of every kind (10,000 set elements after a range, a letter range
# after a range, a..zzzzz (12,356,630 lines), N numbers from -N/2), steps no
# power of ten is a multiple of, a large step, descending, many groups, an
# outer set or byte group before a number, and lines of 400 bytes (N/10 of
# them, not to fill the tmpfs).
SETW=$(seq -s, 10000 19999)
SEVEN=$(printf '/[1-10]%.0s' $(seq 7))
TWENTY3=$(printf '[1-2]%.0s' $(seq 23))
LONG=$(printf 'x%.0s' $(seq 370))
FORMS=(
    "set|http://h/[1-$((N / 10000))]/{$SETW}.jpg"
    "chr|http://h/[1-$((N / 26))]/[a-z].jpg"
    "let|http://h/[a-zzzzz]"
    "neg|http://h/[-$((N / 2))..$((N / 2 - 1))]"
    "step7|http://h/[1-$((7 * N)):7].jpg"
    "step1000|http://h/[0-$((1000 * N - 1)):1000].jpg"
    "down7|http://h/[$((7 * N))-1:7].jpg"
    "seven|http://h$SEVEN.jpg"
    "many23|http://h/$TWENTY3"
    "letters5|http://h/[a-z][a-z][a-z][a-z][a-z]"
    "outerset|http://h/{a,bb,c,dd,e,ff,g,hh,i,jj}/[1-$((N / 10))].jpg"
    "outerbyte|http://h/[a-j]/[1-$((N / 10))].jpg"
    "long400|http://h/$LONG/[1-$((N / 10))].jpg"
    # the forms of our own: a list of two ranges, hexadecimal, a linked
    # value, minutes and days with a format, a file's lines (N/10 of them,
    # made below), and the downloaders' files with names (target 1.5)
    "list|http://h/[1-$((N / 2)),$N-$((N / 2 + 1))].jpg"
    "hex|http://h/[0x000000-0x$(printf %x $((N - 1)))].jpg"
    "linked|http://h/[1-$N]/[=1*2+7].jpg"
    "minutes|http://h/[2000-01-01T00:00..2019-01-05T10:39:1min:%Y/%m/%d/%H%M].jpg"
    "days|http://h/[2000-01-01..2027-05-18:1d:%Y%m%d]/[1-1000].jpg"
    "file|http://h/[<$DIR/names.txt]/[1-10].jpg"
    "aria2|http://h/[1-$((N / 2000))]/[1-1000].jpg|--format aria2 --name p#1_#2.jpg"
    "curl|http://h/[1-$((N / 2000))]/{a,b,c,d,e,f,g,h,i,j}[1-100].jpg|--format curl --name p#1_#2#3.jpg"
)
seq -f 'name%.0f' $((N / 10)) >"$DIR/names.txt"
# The command of a row, without its output.
form_cmd() {
    local rest=${1#*|}
    local pattern=${rest%%|*} extra=
    [[ $rest == *"|"* ]] && extra=${rest#*|}
    echo "'${2:-$GEN}' --glob '$pattern' $extra"
}
COUNTERS=1
[[ -n ${ONLY:-} ]] && COUNTERS=0 SEQ=0
# The sizes, two files at a time at most.
size_of() {
    make_file "$1 -o '$DIR/size'"
    stat -c %s "$DIR/size"
    rm -f "$DIR/size"
}
SEQ_CMD="seq -f 'http://h/page%.0f/image.jpg' 1 $N > '$OUT'"
if [[ $COUNTERS == 1 ]]; then
    make_file "$ONE -o '$DIR/one'"
    SIZE1=$(stat -c %s "$DIR/one")
    make_file "$GONE -o '$OUT'"
    cmp -s "$DIR/one" "$OUT" && glob_same=yes || glob_same=NO
    if [[ $SEQ == 1 ]]; then
        make_file "$SEQ_CMD"
        cmp -s "$OUT" "$DIR/one" && seq_same=yes || seq_same=NO
    fi
    rm -f "$DIR/one" "$OUT"
    SIZE2=$(size_of "$TWO")
    SIZE3=$(size_of "$GTWO")
fi
declare -A FORM_SIZE
for row in "${FORMS[@]}"; do
    name=${row%%|*}
    [[ -n ${ONLY:-} && $ONLY != forms && $ONLY != "$name" ]] && continue
    FORM_SIZE[$name]=$(size_of "$(form_cmd "$row")")
done

# name | how the output is prepared (new: removed; old: a file of SIZE bytes) | command
dd_cmd() { echo "dd if=/dev/zero of='$OUT' bs=1M count=$1 iflag=count_bytes status=none"; }
CASES=()
if [[ $COUNTERS == 1 ]]; then
    CASES+=(
        "one-new|new|$ONE -o '$OUT'"
        "dd1-new|new|$(dd_cmd "$SIZE1")"
        "one-old|old $SIZE1|$ONE -o '$OUT'"
        "dd1-old|old $SIZE1|$(dd_cmd "$SIZE1")"
        "two-new|new|$TWO -o '$OUT'"
        "dd2-new|new|$(dd_cmd "$SIZE2")"
        "two-old|old $SIZE2|$TWO -o '$OUT'"
        "dd2-old|old $SIZE2|$(dd_cmd "$SIZE2")"
        "gone-new|new|$GONE -o '$OUT'"
        "gtwo-new|new|$GTWO -o '$OUT'"
        "dd3-new|new|$(dd_cmd "$SIZE3")"
        "gone-old|old $SIZE1|$GONE -o '$OUT'"
    )
fi
for row in "${FORMS[@]}"; do
    name=${row%%|*}
    [[ -n ${FORM_SIZE[$name]:-} ]] || continue
    CASES+=("g$name|new|$(form_cmd "$row") -o '$OUT'" "dd$name|new|$(dd_cmd "${FORM_SIZE[$name]}")")
    # (BEFORE only on the forms it takes.)
    if [[ -n ${BEFORE:-} ]] && eval "$(form_cmd "$row" "$BEFORE") --count" >/dev/null 2>&1; then
        CASES+=("b$name|new|$(form_cmd "$row" "$BEFORE") -o '$OUT'")
    fi
done
[[ $SEQ == 1 ]] && CASES+=("seq|new|$SEQ_CMD")

# Each round starts one case further on, so that no command always runs after
# the same other one.
declare -A times
for ((round = 0; round < ROUNDS; ++round)); do
    for ((i = 0; i < ${#CASES[@]}; ++i)); do
        IFS='|' read -r name prep cmd <<<"${CASES[(round + i) % ${#CASES[@]}]}"
        rm -f "$OUT"
        if [[ $prep == old* ]]; then fallocate -l "${prep#old }" "$OUT"; fi
        t0=${EPOCHREALTIME/./}
        make_file "$cmd"
        t1=${EPOCHREALTIME/./}
        times[$name]+="$((t1 - t0)) "
    done
done
rm -f "$OUT"

# The median in seconds of the microsecond times of a case.
median() {
    # shellcheck disable=SC2086
    printf '%s\n' ${times[$1]} | sort -n | awk '{ t[NR] = $1 } END {
        m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.4f", m / 1e6 }'
}

printf 'lines %d; medians of %d interleaved rounds on %s\n' "$N" "$ROUNDS" "$DIR"
for c in "${CASES[@]}"; do
    IFS='|' read -r name prep cmd <<<"$c"
    shown=${cmd//$DIR/DIR}
    ((${#shown} > 160)) && shown="${shown:0:100} … ${shown: -40}"
    printf '  %-9s %8s s   %s\n' "$name" "$(median "$name")" "$shown"
done
# The ratio of the medians of two cases; and, less moved by a load that comes
# and goes, the median of their ratios round by round.
ratio() { awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN { printf "%.2f", a / b }'; }
paired() {
    # shellcheck disable=SC2086
    paste <(printf '%s\n' ${times[$1]}) <(printf '%s\n' ${times[$2]}) | awk '{ print $1 / $2 }' |
        sort -g | awk '{ r[NR] = $1 } END {
            printf "%.2f", NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }'
}
both() { printf '%s (round by round %s)' "$(ratio "$1" "$2")" "$(paired "$1" "$2")"; }
if [[ $COUNTERS == 1 ]]; then
    printf '  one counter,  new name       / dd = %s   (target <= 1.2)\n' "$(both one-new dd1-new)"
    printf '  one counter,  existing file  / dd = %s   (target <= 1.2)\n' "$(both one-old dd1-old)"
    printf '  two counters, new name       / dd = %s   (target <= 1.2)\n' "$(both two-new dd2-new)"
    printf '  two counters, existing file  / dd = %s   (target <= 1.2)\n' "$(both two-old dd2-old)"
    printf '  one range,    new name       / dd = %s   (target <= 1.3; the same bytes as one counter: %s)\n' \
        "$(both gone-new dd1-new)" "$glob_same"
    printf '  one range,    existing file  / dd = %s   (target <= 1.3)\n' "$(both gone-old dd1-old)"
    printf '  two ranges,   new name       / dd = %s   (target <= 1.3)\n' "$(both gtwo-new dd3-new)"
fi
for row in "${FORMS[@]}"; do
    name=${row%%|*}
    [[ -n ${FORM_SIZE[$name]:-} ]] || continue
    target=1.3
    [[ $name == aria2 || $name == curl ]] && target=1.5
    printf '  form %-10s / dd = %s   (target <= %s; %d bytes)\n' "$name" "$(both "g$name" "dd$name")" \
        "$target" "${FORM_SIZE[$name]}"
    [[ -n ${times[b$name]:-} ]] && printf '       %-10s BEFORE / dd = %s\n' "$name" "$(both "b$name" "dd$name")"
done
if [[ $SEQ == 1 ]]; then
    printf '  seq / one counter, new name     = %s   (seq -f %%.0f writes the same bytes: %s)\n' \
        "$(ratio seq one-new)" "$seq_same"
fi
# A set of 100,000 elements (empty ones: an argument holds at most 128 KiB),
# and 2^64 - 1 lines stopped after two seconds
SET="'$GEN' --glob 'http://h/{$(printf ',%.0s' $(seq 99999))}[1-100]'"
# (that one into /dev/null, not to fill the tmpfs).
ENDLESS="timeout -s INT 2 '$GEN' --glob 'http://h/[1-18446744073709551615]' -o /dev/null"
PEAKS=()
[[ $COUNTERS == 1 ]] && PEAKS+=("one counter|$ONE -o '$OUT'" "two counters|$TWO -o '$OUT'"
    "one range|$GONE -o '$OUT'" "two ranges|$GTWO -o '$OUT'" "a set of 100,000 elements|$SET -o '$OUT'"
    "2^64 - 1 lines, for 2 s|$ENDLESS")
for row in "${FORMS[@]}"; do
    name=${row%%|*}
    [[ -n ${FORM_SIZE[$name]:-} ]] && PEAKS+=("form $name|$(form_cmd "$row") -o '$OUT'")
done
for which in "${PEAKS[@]}"; do
    # (A stopped run ends with 130; only its peak counts here.)
    kb=$({ eval "/usr/bin/time -f '%M' ${which#*|}" || true; } 2>&1 >/dev/null | tail -n 1)
    printf '  peak memory of quorvant-gen, %s: %d kB (target < 16384)\n' "${which%%|*}" "$kb"
done
