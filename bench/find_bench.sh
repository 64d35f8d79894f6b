#!/usr/bin/env bash
# The find of the list window against grep -c over the same bytes, side by
# side in interleaved rounds (medians), for lists of 10^8 lines (CR LF):
# - the one hit on the last line (found from the first), and the hits of a
#   text on every line, counted: the list's shape answers;
# - a count the shape cannot answer (the needle takes digits of two places of
#   one counter): every byte streamed.
#   bench/find_bench.sh [build dir]
#   ROUNDS=3, DIR=/var/tmp (a scratch folder on disk, removed after)
set -euo pipefail
BUILD=${1:-build}
GEN=$BUILD/cli/quorvant-gen
BENCH=$BUILD/bench/find_bench
ROUNDS=${ROUNDS:-3}
DIR=$(mktemp -d "${DIR:-/var/tmp}/quorvant-findbench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
now() { echo "${EPOCHREALTIME/./}"; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# case NAME URL END1 END2 NEEDLE MODE [icase]
run_case() {
    local name=$1 url=$2 e1=$3 e2=$4 needle=$5 mode=$6 icase=${7:-}
    local file="$DIR/list.txt" gopt=""
    [ -n "$icase" ] && gopt="-i"
    rm -f "$file"
    if [ "$e2" -gt 0 ]; then
        "$GEN" --end1 "$e1" --end2 "$e2" --crlf -o "$file" "$url"
    else
        "$GEN" --end1 "$e1" --crlf -o "$file" "$url"
    fi
    local grep_times="" find_times="" out="" g=""
    for ((r = 0; r < ROUNDS; ++r)); do
        local t0 t1
        t0=$(now)
        g=$(LC_ALL=C grep -c -F $gopt -- "$needle" "$file" || true)
        t1=$(now)
        grep_times+="$(((t1 - t0)))e-6 "
        out=$("$BENCH" "$url" "$e1" "$e2" "$needle" "$mode" $icase)
        find_times+="${out%% *} "
    done
    local gm fm
    gm=$(echo "$grep_times" | median)
    fm=$(echo "$find_times" | median)
    printf '%-34s find %9.6f s  grep -c %6.3f s (%s lines)  find/grep %.6f  [%s]\n' \
        "$name" "$fm" "$gm" "$g" "$(awk -v f="$fm" -v g="$gm" 'BEGIN {print f / g}')" "${out#* }"
    rm -f "$file"
}

echo "== 10^8 lines, in $DIR, $ROUNDS rounds"
DEF='http://www.example.com/page@/image#.jpg'
run_case "last line, next from the first" "$DEF" 10000 10000 'page10000/image10000.jpg' next
run_case "the same, case ignored" "$DEF" 10000 10000 'PAGE10000/IMAGE10000.JPG' next icase
run_case "on every line, count" "$DEF" 10000 10000 '.jpg' count
run_case "on every line, count, case ignored" "$DEF" 10000 10000 'IMAGE' count icase
TWO='http://h/page@/image@.jpg'
run_case "two places, streamed count" "$TWO" 100000000 0 '9/image9' count
run_case "two places, streamed, case ignored" "$TWO" 100000000 0 '9/IMAGE9' count icase
