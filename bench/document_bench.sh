#!/usr/bin/env bash
# The list window's document over the lists quorvant-gen writes (the default
# link with two counters, lines ended by CR LF as the window writes them):
# - document_bench view: open to the first line, the last line, screens read
#   anywhere, and RssAnon after the list was scrolled to its end and edited in
#   10 places;
# - the save of the list edited in 3 places against quorvant-gen -o of the same
#   list, side by side in interleaved rounds (medians), the saved bytes checked
#   against the generated list with the same 3 lines replaced.
#   bench/document_bench.sh [build dir]
#   LINES=10000000 (a multiple of 10,000), ROUNDS=5, DIR=/var/tmp (a scratch
#   folder on disk, removed after), BIG=1 adds the view of 10^8 and 10^12 lines
set -euo pipefail
BUILD=${1:-build}
GEN=$BUILD/cli/quorvant-gen
BENCH=$BUILD/bench/document_bench
N=${LINES:-10000000}
ROUNDS=${ROUNDS:-5}
BIG=${BIG:-0}
DIR=$(mktemp -d "${DIR:-/var/tmp}/quorvant-docbench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT

gen() { "$GEN" --end1 $(($1 / 10000)) --end2 10000 --crlf -o "$2"; }
now() { echo "${EPOCHREALTIME/./}"; }

echo "== $N lines, in $DIR"
"$BENCH" view $((N / 10000)) 10000

gen_times="" save_times="" whole_times=""
for ((round = 0; round < ROUNDS; ++round)); do
    rm -f "$DIR/gen.txt" "$DIR/doc.txt"
    run_doc() {
        local t0 t1 s
        t0=$(now)
        s=$("$BENCH" save $((N / 10000)) 10000 "$DIR/doc.txt")
        t1=$(now)
        save_times+="$s " whole_times+="$(((t1 - t0)))e-6 "
    }
    run_gen() {
        local t0 t1
        t0=$(now)
        gen "$N" "$DIR/gen.txt"
        t1=$(now)
        gen_times+="$((t1 - t0))e-6 "
    }
    # Every other round the other one first.
    if ((round % 2)); then run_doc; run_gen; else run_gen; run_doc; fi
done
median() { printf '%s\n' $1 | awk '{ printf "%.6f\n", $1 }' | sort -g | awk '{ t[NR] = $1 } END {
    printf "%.3f", NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
g=$(median "$gen_times") s=$(median "$save_times") w=$(median "$whole_times")
echo "== save of $N lines edited in 3 places, medians of $ROUNDS interleaved rounds"
echo "  quorvant-gen -o (the same list)              $g s"
echo "  the document's save alone                    $s s   ratio $(awk -v a="$s" -v b="$g" 'BEGIN { printf "%.2f", a / b }') (target <= 1.5)"
echo "  the document: open, count, 3 edits and save  $w s"
awk -v a=1001 -v b=$((N / 2 + 1)) -v c="$N" \
    'NR == a { print "EDIT1\r"; next } NR == b { print "EDIT2\r"; next } NR == c { print "EDIT3\r"; next } { print }' \
    "$DIR/gen.txt" >"$DIR/want.txt"
if cmp -s "$DIR/want.txt" "$DIR/doc.txt"; then echo "  saved bytes: the list with the 3 lines replaced, byte for byte"; else
    echo "  saved bytes DIFFER from the list with the 3 lines replaced"; exit 1; fi
rm -f "$DIR"/*.txt

if [[ $BIG == 1 ]]; then
    echo "== 100000000 lines"
    "$BENCH" view 10000 10000
    echo "== 1000000000000 lines"
    "$BENCH" view 1000000 1000000
fi
