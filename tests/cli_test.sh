#!/usr/bin/env bash
# quorvant-gen as a process: output, exit codes, messages, files.
#   tests/cli_test.sh path/to/quorvant-gen
set -u
GEN=$1
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
source "$(dirname "$0")/checks.sh"

# Runs the program; sets out, err, code.
run() {
    "$GEN" "$@" >"$TMP/out" 2>"$TMP/err"
    code=$?
    out=$(cat "$TMP/out")
    err=$(cat "$TMP/err")
}

run --end1 3
expect "default template" $'http://www.example.com/page1/image#.jpg\nhttp://www.example.com/page2/image#.jpg\nhttp://www.example.com/page3/image#.jpg' "$out"
expect "default exit" 0 "$code"

run 'http://h/p@/i#.jpg' --start1 ' 8' --end1 '$B' --digits1 2 --end2 2 --digits2 3
expect "two counters, hex and spaces" $'http://h/p08/i001.jpg\nhttp://h/p08/i002.jpg\nhttp://h/p09/i001.jpg\nhttp://h/p09/i002.jpg\nhttp://h/p10/i001.jpg\nhttp://h/p10/i002.jpg\nhttp://h/p11/i001.jpg\nhttp://h/p11/i002.jpg' "$out"

"$GEN" 'ftp://h/@' --end1 2 --crlf | od -An -c | tr -s ' ' >"$TMP/od"
expect "crlf" " f t p : / / h / 1 \r \n f t p : / / h / 2 \r \n" "$(tr -d '\n' <"$TMP/od")"

run --count --end1 '$FFFFF' --start1 0 --second --start2 0 --end2 1048575
expect "count in 64 bits" 1099511627776 "$out"

# Refused settings: exit 1, the check's message on standard error, nothing out.
run --step1 0
expect "refused code" 1 "$code"
expect "refused message" "Неправильное значение ШАГА." "$err"
expect "refused output" "" "$out"
run 'https://h/@'
expect "prefix message" "Ссылка должна начинаться с HTTP:// или FTP://." "$err"
run --start1 '12 '
expect "conversion code" 1 "$code"
expect "conversion text" "'12 ' is not a valid integer value." "$err"
run --digits1 1000
expect "digit bound code" 1 "$code"
expect "digit bound message" "Количество ЦИФР не может быть больше 100." "$err"

# Usage errors: exit 2 with a hint.
for args in "--bogus" "--end1" "a b" "-o"; do
    # shellcheck disable=SC2086
    run $args
    expect "usage code for $args" 2 "$code"
    [[ "$err" == *"--help"* ]] && ok || fail "usage hint for $args: $err"
done

run -o ''
expect "empty output name code" 2 "$code"
[[ "$err" == *"«-o»"* ]] && ok || fail "empty output name names the option: $err"
# An unknown short option is named by itself, also inside a cluster.
run -xy
expect "unknown option in a cluster" "quorvant-gen: неизвестный параметр «-x»" "${err%%$'\n'*}"
run --end1 5 -ab
expect "unknown option after a value" "quorvant-gen: неизвестный параметр «-a»" "${err%%$'\n'*}"
run --bogus=1
expect "unknown long option" "quorvant-gen: неизвестный параметр «--bogus=1»" "${err%%$'\n'*}"
# A letter outside ASCII is named as typed, not by a byte of it or another
# argument.
for args in "-ю|-ю" "-№|-№" "--end1 3 -é|-é" "-xé|-x" "-1é|-1"; do
    # shellcheck disable=SC2086
    run ${args%%|*}
    expect "unknown option ${args%%|*}" "quorvant-gen: неизвестный параметр «${args##*|}»" "${err%%$'\n'*}"
    expect "unknown option ${args%%|*} code" 2 "$code"
done

run --help
expect "help code" 0 "$code"
for opt in --start1 --end1 --step1 --digits1 --symbol1 --second --start2 --end2 --step2 --digits2 \
    --symbol2 --output --crlf --count --version; do
    [[ "$out" == *"$opt"* ]] && ok || fail "help names $opt"
done
run --version
expect "version" "quorvant-gen (Quorvant) 1.1" "$out"

# -o replaces a file only once the list is complete.
printf 'previous\r\n' >"$TMP/list.txt"
run --end1 2 -o "$TMP/list.txt"
expect "file written" $'http://www.example.com/page1/image#.jpg\nhttp://www.example.com/page2/image#.jpg' "$(cat "$TMP/list.txt")"
printf 'previous\r\n' >"$TMP/list.txt"
run --digits1 x -o "$TMP/list.txt"
expect "failed run leaves the file" "previous" "$(tr -d '\r' <"$TMP/list.txt")"
expect "no temporary file left" "list.txt" "$(ls -A "$TMP" | grep -v -e '^out$' -e '^err$' -e '^od$')"

# A name that stands for standard output writes through it: appending stays
# appending, and the file is not replaced.
echo keep >"$TMP/log.txt"
inode=$(stat -c %i "$TMP/log.txt")
"$GEN" -o /dev/stdout 'http://a/@' --end1 2 >>"$TMP/log.txt"
expect "/dev/stdout appends" $'keep\nhttp://a/1\nhttp://a/2' "$(cat "$TMP/log.txt")"
expect "/dev/stdout keeps the file" "$inode" "$(stat -c %i "$TMP/log.txt")"
rm -f "$TMP/log.txt"

# /dev/null is written in place and stays a device.
run --end1 1000 -o /dev/null
expect "/dev/null code" 0 "$code"
[[ -c /dev/null ]] && ok || fail "/dev/null is still a character device"

# A full device: an input/output error, exit 3.
run -o /dev/full
expect "full device code" 3 "$code"
expect "full device message" "I/O error 28." "$err"

# Access denied, checked as an unprivileged user when running as root.
mkdir "$TMP/locked" && chmod 0555 "$TMP/locked"
chmod 0755 "$TMP"
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$GEN" -o "$TMP/locked/list.txt" 2>"$TMP/err" >/dev/null
    code=$?
else
    "$GEN" -o "$TMP/locked/list.txt" 2>"$TMP/err" >/dev/null
    code=$?
fi
expect "denied code" 3 "$code"
expect "denied message" "File access denied." "$(cat "$TMP/err")"

# A pipe closed early ends quietly.
"$GEN" --end1 999999 2>"$TMP/err" | head -n 1 >/dev/null
codes=("${PIPESTATUS[@]}")
expect "closed pipe code" 0 "${codes[0]}"
expect "closed pipe is quiet" "" "$(cat "$TMP/err")"

# Waits at most MS milliseconds for PID to end; sets code (124, after a kill,
# when it does not end in time) and took (milliseconds waited).
wait_for() {
    local pid=$1 limit=$2 start=${EPOCHREALTIME/./}
    took=0
    while kill -0 "$pid" 2>/dev/null; do
        took=$(((${EPOCHREALTIME/./} - start) / 1000))
        if ((took > limit)); then
            kill -KILL "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            code=124
            return
        fi
        sleep 0.005
    done
    wait "$pid"
    code=$?
    took=$(((${EPOCHREALTIME/./} - start) / 1000))
}
# Nothing in the folder but these names.
only() { expect "$1: folder" "$2" "$(ls -A "$TMP" | grep -v -e '^out$' -e '^err$' -e '^od$' -e '^locked$' | tr '\n' ' ')"; }

# A script's background job starts with SIGINT ignored, which the program
# respects; these runs get it back.
bg() { env --default-signal=INT,TERM,HUP "$GEN" "$@" 2>/dev/null & pid=$!; }

# Interrupted: the previous file stays and no temporary file is left.
printf 'previous\r\n' >"$TMP/list.txt"
env --default-signal=INT "$GEN" --end1 999999 --end2 999999 -o "$TMP/list.txt" 2>/dev/null &
pid=$!
sleep 0.5
kill -INT "$pid"
wait_for "$pid" 5000
expect "interrupted code" 130 "$code"
expect "interrupted run leaves the file" "previous" "$(tr -d '\r' <"$TMP/list.txt")"
only "interrupted run" "list.txt "

# Each stopping signal ends a run that waits: for a reader of a named pipe, or
# on a pipe nobody reads. Exit 130 within a moment.
mkfifo "$TMP/fifo"
for sig in INT TERM HUP; do
    bg -o "$TMP/fifo"
    sleep 0.3
    kill -"$sig" "$pid"
    wait_for "$pid" 1000
    expect "SIG$sig while waiting for a reader" 130 "$code"
done
exec 3<>"$TMP/fifo"  # a reader that never reads
for sig in INT TERM; do
    bg --end1 999999 >&3
    sleep 0.3
    kill -"$sig" "$pid"
    wait_for "$pid" 1000
    expect "SIG$sig on a full pipe" 130 "$code"
    bg --end1 999999 -o "$TMP/fifo"
    sleep 0.3
    kill -"$sig" "$pid"
    wait_for "$pid" 1000
    expect "SIG$sig on a full named pipe" 130 "$code"
done
exec 3>&-
rm -f "$TMP/fifo"
only "stopped runs" "list.txt "

# Under nohup a hang-up is ignored and the run goes on to its end. The run
# writes into a named pipe that is read only after the hang-up, so that it is
# still under way then however fast it writes.
mkfifo "$TMP/slow"
(
    exec 4<"$TMP/slow"
    sleep 0.5
    cat <&4 >/dev/null
) &
reader=$!
nohup "$GEN" --end1 999999 --end2 6 -o "$TMP/slow" >/dev/null 2>&1 &
pid=$!
sleep 0.2
kill -HUP "$pid" && ok || fail "nohup run ended before the hang-up"
wait_for "$pid" 30000
expect "nohup ignores SIGHUP" 0 "$code"
wait "$reader"
rm -f "$TMP/slow"

# A long line: the run stops within a moment whatever the template's length.
# (An argument is at most 128 KiB long.)
long="http://h/@/#/$(head -c 120000 /dev/zero | tr '\0' x)"
printf 'previous\r\n' >"$TMP/list.txt"
bg "$long" --end1 999999 --end2 999999 -o "$TMP/list.txt"
sleep 0.5
kill -TERM "$pid"
wait_for "$pid" 1000
expect "long lines: interrupted code" 130 "$code"
echo "long lines: ended ${took} ms after SIGTERM"
expect "long lines: the file stays" "previous" "$(tr -d '\r' <"$TMP/list.txt")"
only "long lines" "list.txt "

# No progress when standard error is not a terminal.
"$GEN" --end1 3000000 -o /dev/null 2>"$TMP/err"
expect "no progress off a terminal" "" "$(cat "$TMP/err")"

summary
