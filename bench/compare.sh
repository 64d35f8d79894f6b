#!/usr/bin/env bash
# Times quorvant-gen -o on a tmpfs against dd writing the same number of bytes
# with 1 MiB blocks (the write limit of the file system), to a new name and
# over an existing file of that size, one and two counters, and the same with
# range patterns (--glob: one range, which writes the very bytes of one
# counter, and two ranges; and the other forms of a last group: a set, a
# letter range, a multi-letter range, a range of negative numbers). The
# commands run
# side by side: every round runs each of them once, and the medians of the
# rounds are compared. Also seq as a peer, and the peak memory.
#   bench/compare.sh [path/to/quorvant-gen] [lines]
#   ROUNDS=9 (rounds), DIR=/dev/shm (a tmpfs), SEQ=1 (0 leaves seq out)
set -euo pipefail
GEN=${1:-build/cli/quorvant-gen}
N=${2:-10000000}
ROUNDS=${ROUNDS:-9}
SEQ=${SEQ:-1}
DIR=$(mktemp -d "${DIR:-/dev/shm}/quorvant-bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
OUT=$DIR/out

ONE="'$GEN' 'http://h/page@/image.jpg' --end1 $N"
TWO="'$GEN' 'http://h/page@/image#.jpg' --end1 1000 --end2 $((N / 1000))"
GONE="'$GEN' --glob 'http://h/page[1-$N]/image.jpg'"
GTWO="'$GEN' --glob 'http://h/[1-1000]/[1-$((N / 1000))].jpg'"
# The other forms of the last group, each about N lines: 10,000 set
# elements after a range, a letter range after a range, a..zzzzz (12,356,630
# lines), and N numbers from -N/2.
SETW=$(seq -s, 10000 19999)
GSET="'$GEN' --glob 'http://h/[1-$((N / 10000))]/{$SETW}.jpg'"
GCHR="'$GEN' --glob 'http://h/[1-$((N / 26))]/[a-z].jpg'"
GLET="'$GEN' --glob 'http://h/[a-zzzzz]'"
GNEG="'$GEN' --glob 'http://h/[-$((N / 2))..$((N / 2 - 1))]'"
eval "$ONE -o '$DIR/one'"
eval "$TWO -o '$DIR/two'"
eval "$GONE -o '$DIR/gone'"
eval "$GTWO -o '$DIR/gtwo'"
SIZE1=$(stat -c %s "$DIR/one")
SIZE2=$(stat -c %s "$DIR/two")
SIZE3=$(stat -c %s "$DIR/gtwo")
declare -A FORM_SIZE
for form in GSET GCHR GLET GNEG; do
    eval "${!form} -o '$DIR/form'"
    FORM_SIZE[$form]=$(stat -c %s "$DIR/form")
done
rm -f "$DIR/form"
cmp -s "$DIR/one" "$DIR/gone" && glob_same=yes || glob_same=NO
SEQ_CMD="seq -f 'http://h/page%.0f/image.jpg' 1 $N > '$OUT'"
if [[ $SEQ == 1 ]]; then
    eval "$SEQ_CMD"
    cmp -s "$OUT" "$DIR/one" && seq_same=yes || seq_same=NO
fi
rm -f "$DIR/one" "$DIR/two" "$DIR/gone" "$DIR/gtwo" "$OUT"

# name | how the output is prepared (new: removed; old: a file of SIZE bytes) | command
dd_cmd() { echo "dd if=/dev/zero of='$OUT' bs=1M count=$1 iflag=count_bytes status=none"; }
CASES=(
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
    "gset-new|new|$GSET -o '$OUT'"
    "ddset-new|new|$(dd_cmd "${FORM_SIZE[GSET]}")"
    "gchr-new|new|$GCHR -o '$OUT'"
    "ddchr-new|new|$(dd_cmd "${FORM_SIZE[GCHR]}")"
    "glet-new|new|$GLET -o '$OUT'"
    "ddlet-new|new|$(dd_cmd "${FORM_SIZE[GLET]}")"
    "gneg-new|new|$GNEG -o '$OUT'"
    "ddneg-new|new|$(dd_cmd "${FORM_SIZE[GNEG]}")"
)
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
        eval "$cmd"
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

printf 'lines %d; bytes %d (one counter), %d (two counters); medians of %d interleaved rounds on %s\n' \
    "$N" "$SIZE1" "$SIZE2" "$ROUNDS" "$DIR"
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
printf '  one counter,  new name       / dd = %s   (target <= 1.2)\n' "$(both one-new dd1-new)"
printf '  one counter,  existing file  / dd = %s   (target <= 1.2)\n' "$(both one-old dd1-old)"
printf '  two counters, new name       / dd = %s   (target <= 1.2)\n' "$(both two-new dd2-new)"
printf '  two counters, existing file  / dd = %s   (target <= 1.2)\n' "$(both two-old dd2-old)"
printf '  one range,    new name       / dd = %s   (target <= 1.3; the same bytes as one counter: %s)\n' \
    "$(both gone-new dd1-new)" "$glob_same"
printf '  one range,    existing file  / dd = %s   (target <= 1.3)\n' "$(both gone-old dd1-old)"
printf '  two ranges,   new name       / dd = %s   (target <= 1.3)\n' "$(both gtwo-new dd3-new)"
printf '  a last set,   new name       / dd = %s   (target <= 1.3)\n' "$(both gset-new ddset-new)"
printf '  a last [a-z], new name       / dd = %s   (target <= 1.3)\n' "$(both gchr-new ddchr-new)"
printf '  [a-zzzzz],    new name       / dd = %s   (target <= 1.3)\n' "$(both glet-new ddlet-new)"
printf '  negative,     new name       / dd = %s   (target <= 1.3)\n' "$(both gneg-new ddneg-new)"
if [[ $SEQ == 1 ]]; then
    printf '  seq / one counter, new name     = %s   (seq -f %%.0f writes the same bytes: %s)\n' \
        "$(ratio seq one-new)" "$seq_same"
fi
# A set of 100,000 elements (empty ones: an argument holds at most 128 KiB),
# and 2^64 - 1 lines stopped after two seconds
SET="'$GEN' --glob 'http://h/{$(printf ',%.0s' $(seq 99999))}[1-100]'"
# (that one into /dev/null, not to fill the tmpfs).
ENDLESS="timeout -s INT 2 '$GEN' --glob 'http://h/[1-18446744073709551615]' -o /dev/null"
for which in "one counter|$ONE -o '$OUT'" "two counters|$TWO -o '$OUT'" "one range|$GONE -o '$OUT'" \
    "two ranges|$GTWO -o '$OUT'" "a set of 100,000 elements|$SET -o '$OUT'" \
    "2^64 - 1 lines, for 2 s|$ENDLESS"; do
    # (A stopped run ends with 130; only its peak counts here.)
    kb=$({ eval "/usr/bin/time -f '%M' ${which#*|}" || true; } 2>&1 >/dev/null | tail -n 1)
    printf '  peak memory of quorvant-gen, %s: %d kB (target < 16384)\n' "${which%%|*}" "$kb"
done
