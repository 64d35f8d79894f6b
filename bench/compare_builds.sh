#!/usr/bin/env bash
# Times two builds of quorvant-gen side by side (say, without and with a set of
# compiler flags): every round runs each case with both, in turn, on a tmpfs,
# and the medians and the median of the round-by-round ratios are compared.
#   bench/compare_builds.sh path/to/quorvant-gen-A path/to/quorvant-gen-B [lines]
#   ROUNDS=15, DIR=/dev/shm
set -euo pipefail
A=$1 B=$2
N=${3:-10000000}
ROUNDS=${ROUNDS:-15}
DIR=$(mktemp -d "${DIR:-/dev/shm}/quorvant-builds.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
CASES=(
    "one counter|'http://h/page@/image.jpg' --end1 $N"
    "two counters|'http://h/page@/image#.jpg' --end1 1000 --end2 $((N / 1000))"
    "two ranges|--glob 'http://h/[1-1000]/[1-$((N / 1000))].jpg'"
)
declare -A times
for ((round = 0; round < ROUNDS; ++round)); do
    for c in "${CASES[@]}"; do
        # Which build goes first changes from round to round.
        for which in $( ((round % 2)) && echo "B A" || echo "A B"); do
            gen=$A
            [[ $which == B ]] && gen=$B
            rm -f "$DIR/out"
            t0=${EPOCHREALTIME/./}
            eval "'$gen' ${c#*|} -o '$DIR/out'"
            t1=${EPOCHREALTIME/./}
            times["${c%%|*}|$which"]+="$((t1 - t0)) "
        done
    done
done
median() { printf '%s\n' $1 | sort -g | awk '{ t[NR] = $1 } END {
    printf "%.4f", (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2) }'; }
echo "lines $N; medians of $ROUNDS rounds; A: $A; B: $B"
for c in "${CASES[@]}"; do
    name=${c%%|*}
    a=${times["$name|A"]} b=${times["$name|B"]}
    ratios=$(paste <(printf '%s\n' $b) <(printf '%s\n' $a) | awk '{ print $1 / $2 }')
    printf '  %-13s A %s s   B %s s   B/A %s (round by round %s)\n' "$name" \
        "$(median "$(printf '%s\n' $a | awk '{ print $1 / 1e6 }')")" \
        "$(median "$(printf '%s\n' $b | awk '{ print $1 / 1e6 }')")" \
        "$(awk -v a="$(median "$a")" -v b="$(median "$b")" 'BEGIN { printf "%.3f", b / a }')" \
        "$(median "$ratios" | awk '{ printf "%.3f", $1 }')"
done
