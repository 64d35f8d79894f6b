#!/usr/bin/env bash
# Times quorvant-gen against head -c (the same number of bytes) and seq on a
# tmpfs, side by side in one run, and prints the ratios. Also the peak memory.
#   bench/compare.sh [path/to/quorvant-gen] [lines]
set -euo pipefail
GEN=${1:-build/cli/quorvant-gen}
N=${2:-10000000}
RUNS=${RUNS:-3}
DIR=$(mktemp -d /dev/shm/quorvant-bench.XXXXXX)
trap 'rm -rf "$DIR"' EXIT

# Best wall time in seconds of RUNS runs of a shell command.
best() {
    local best=""
    for _ in $(seq "$RUNS"); do
        rm -f "$DIR"/out
        local t0 t1
        t0=$(date +%s%N)
        bash -c "$1"
        t1=$(date +%s%N)
        local t=$(( t1 - t0 ))
        if [[ -z $best || $t -lt $best ]]; then best=$t; fi
    done
    awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

"$GEN" 'http://h/page@/image.jpg' --end1 "$N" -o "$DIR/ref"
SIZE=$(stat -c %s "$DIR/ref")
rm -f "$DIR/ref"

t_gen=$(best "'$GEN' 'http://h/page@/image.jpg' --end1 $N -o '$DIR/out'")
t_two=$(best "'$GEN' 'http://h/page@/image#.jpg' --end1 $(( N / 1000 )) --end2 1000 -o '$DIR/out'")
t_head=$(best "head -c $SIZE /dev/zero > '$DIR/out'")
t_seq=$(best "seq -f 'http://h/page%g/image.jpg' 1 $N > '$DIR/out'")
rm -f "$DIR/out"
peak_kb=$( { /usr/bin/time -f '%M' "$GEN" 'http://h/page@/image#.jpg' --end1 $(( N / 1000 )) \
    --end2 1000 -o "$DIR/out"; } 2>&1 >/dev/null | tail -n 1)

printf 'lines %d, bytes %d, best of %d runs on %s\n' "$N" "$SIZE" "$RUNS" "$DIR"
printf '  quorvant-gen one counter   %8s s\n' "$t_gen"
printf '  quorvant-gen two counters  %8s s\n' "$t_two"
printf '  head -c SIZE /dev/zero     %8s s\n' "$t_head"
printf '  seq -f ...                 %8s s\n' "$t_seq"
awk -v g="$t_gen" -v w="$t_two" -v h="$t_head" -v s="$t_seq" 'BEGIN {
    printf "  one counter / head   = %.2f   (target <= 1.5)\n", g / h
    printf "  two counters / head  = %.2f   (target <= 1.5)\n", w / h
    printf "  seq / one counter    = %.1f   (target >= 10)\n", s / g
    printf "  seq / two counters   = %.1f   (target >= 10)\n", s / w
}'
printf '  peak memory of quorvant-gen: %d kB (target < 16384)\n' "$peak_kb"
