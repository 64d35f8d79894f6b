#!/usr/bin/env bash
# quorvant-gen as a process: output, exit codes, messages, files.
#   tests/cli_test.sh path/to/quorvant-gen
set -u
GEN=$(readlink -f "$1")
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
# A value given to an option that takes none names the option; an
# abbreviation of several options is ambiguous, with the candidates, as GNU
# tools say; one of one option is taken.
for args in "--crlf=yes|параметр «--crlf» не принимает значения" "--help=1|параметр «--help» не принимает значения" \
    "--en 3|параметр «--en» неоднозначен; возможно: «--end1», «--end2»" \
    "--glo x|параметр «--glo» неоднозначен; возможно: «--glob», «--glob-file»"; do
    # shellcheck disable=SC2086
    run ${args%%|*}
    expect "usage: ${args%%|*}" "2|quorvant-gen: ${args##*|}" "$code|${err%%$'\n'*}"
    [[ $err == *[$'\r\v']* ]] && fail "a control byte in the message of ${args%%|*}" || ok
done
run --cou 'http://h/@' --end1 4
expect "an abbreviation of one option" "0|4" "$code|$out"
# The help and the version on a full disk: the write error, status 3.
for opt in --help --version; do
    "$GEN" $opt >/dev/full 2>"$TMP/err"
    expect "$opt to a full disk" "3|quorvant-gen: стандартный вывод:" "$?|$(cut -d' ' -f1-3 "$TMP/err")"
done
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
    --symbol2 --output --crlf --count --version --glob; do
    [[ "$out" == *"$opt"* ]] && ok || fail "help names $opt"
done
# Every pattern the help shows for the forms of our own is one the program
# takes, after a range that a linked value can name (a file's lines from a
# file of that name).
help=$out
printf 'alpha\nbeta\n' >"$TMP/names.txt"
shown=0
while read -r -a words; do
    for w in "${words[@]}"; do
        [[ $w == \[* ]] || continue
        ((++shown))
        code=0
        (cd "$TMP" && "$GEN" --glob "[1-3]/$w" --count >/dev/null 2>"$TMP/err") || code=$?
        expect "the help's pattern $w" 0 "$code"
    done
done < <(sed -n '/^Расширения Quorvant:/,/^$/p' <<<"$help")
((shown >= 10)) && ok || fail "the help shows the forms: $shown patterns"
rm -f "$TMP/names.txt"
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

# "-" is standard output, not a file of that name.
(cd "$TMP" && "$GEN" -o - 'http://a/@' --end1 2 >"$TMP/out")
expect "-o - writes standard output" $'http://a/1\nhttp://a/2' "$(cat "$TMP/out")"
[[ ! -e "$TMP/-" ]] && ok || fail "-o - made a file named -"
# --count writes the count where the list would go: with -o, by the same rule.
printf 'previous\r\n' >"$TMP/count.txt"
run --count --end1 7 -o "$TMP/count.txt" --crlf
expect "--count -o code" 0 "$code"
expect "--count -o" "7 \r \n" "$(od -An -c "$TMP/count.txt" | tr -s ' ' | sed 's/^ //;s/ $//')"
rm -f "$TMP/count.txt"

# /dev/null is written in place and stays a device.
run --end1 1000 -o /dev/null
expect "/dev/null code" 0 "$code"
[[ -c /dev/null ]] && ok || fail "/dev/null is still a character device"

# Output failures: exit 3 and one line on standard error in GNU tools' form,
# "quorvant-gen: FILE: reason", the reason the system's (in the C locale
# here) or the program's own. A closed pipe ends the program by SIGPIPE, as
# it would any tool; with SIGPIPE ignored it is an error like the others.
mkdir "$TMP/locked" && chmod 0555 "$TMP/locked"
chmod 0755 "$TMP"
printf 'previous\n' >"$TMP/readonly.txt" && chmod 0444 "$TMP/readonly.txt"
# As an unprivileged user when running as root, so that access is refused.
as_user=()
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
OUTPUT_FAILURES=(
    # case ; how the program is run (eval'd) ; status ; standard error
    "missing folder;-o '$TMP/no/such/list.txt';3;quorvant-gen: $TMP/no/such/list.txt: No such file or directory"
    "a folder as the output;-o '$TMP/locked';3;quorvant-gen: $TMP/locked: это папка, а не файл"
    "a folder the user may not write;-o '$TMP/locked/list.txt';3;quorvant-gen: $TMP/locked/list.txt: Permission denied"
    "a read-only file;-o '$TMP/readonly.txt';3;quorvant-gen: $TMP/readonly.txt: Permission denied"
    "-o /dev/full;-o /dev/full;3;quorvant-gen: /dev/full: No space left on device"
    "standard output /dev/full;>/dev/full;3;quorvant-gen: стандартный вывод: No space left on device"
    "a count to /dev/full;--count >/dev/full;3;quorvant-gen: стандартный вывод: No space left on device"
    "-o - to /dev/full;-o - >/dev/full;3;quorvant-gen: стандартный вывод: No space left on device"
    "a closed standard output;>&-;3;quorvant-gen: стандартный вывод: Bad file descriptor"
    "a closed pipe, SIGPIPE at its default;--end1 999999 | head -n 1 >/dev/null;141;"
    "a closed pipe, SIGPIPE ignored;--end1 999999 | head -n 1 >/dev/null;3;quorvant-gen: стандартный вывод: Broken pipe"
)
for row in "${OUTPUT_FAILURES[@]}"; do
    IFS=';' read -r name how want_code want_err <<<"$row"
    signal=--default-signal=PIPE
    [[ $name == *"SIGPIPE ignored" ]] && signal=--ignore-signal=PIPE
    runner=()
    [[ $name == *"may not write" || $name == "a read-only file" ]] && runner=("${as_user[@]}")
    eval "LC_ALL=C ${runner[*]} env $signal \"\$GEN\" 2>\"\$TMP/err\" $how; codes=(\"\${PIPESTATUS[@]}\")"
    expect "output failure, $name: status" "$want_code" "${codes[0]}"
    expect "output failure, $name: message" "$want_err" "$(cat "$TMP/err")"
done
expect "a read-only file stays" "previous" "$(cat "$TMP/readonly.txt")"
rm -f "$TMP/readonly.txt"
# The system's reason is in the user's language, where the system has it.
if locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8'; then
    LC_ALL=ru_RU.UTF-8 "$GEN" -o "$TMP/no/list.txt" 2>"$TMP/err"
    expect "reason in the user's language" "quorvant-gen: $TMP/no/list.txt: Нет такого файла или каталога" "$(cat "$TMP/err")"
else
    echo "no ru_RU.UTF-8 locale here: the reason's language not checked"
fi

# Waits at most MS milliseconds for PID to end; sets code (124, after a kill,
# when it does not end in time) and took (milliseconds waited).
wait_for() {
    local pid=$1 limit=$2 start=${EPOCHREALTIME/./}
    took=0
    while kill -0 "$pid" 2>/dev/null; do
        took=$(((${EPOCHREALTIME/./} - start) / 1000))
        if ((took > limit)); then
            echo "process $pid did not end within $limit ms; killed after $took ms"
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

# The status a shell reports for a program that a signal ended: 128 + its
# number.
declare -A ENDED_BY=([INT]=130 [TERM]=143 [HUP]=129)

# A script's background job starts with SIGINT ignored, which the program
# respects; these runs get it back.
bg() { env --default-signal=INT,TERM,HUP "$GEN" "$@" 2>/dev/null & pid=$!; }

# Interrupted: the program ends by the signal itself once it has cleaned up,
# so the shell knows; the previous file stays and no temporary file is left.
for sig in INT TERM HUP; do
    printf 'previous\r\n' >"$TMP/list.txt"
    bg --end1 999999 --end2 999999 -o "$TMP/list.txt"
    sleep 0.5
    kill -"$sig" "$pid"
    wait_for "$pid" 5000
    expect "SIG$sig: the status the shell reports" "${ENDED_BY[$sig]}" "$code"
    expect "SIG$sig: the file stays" "previous" "$(tr -d '\r' <"$TMP/list.txt")"
    only "SIG$sig" "list.txt "
done

# Ctrl+C in a script's loop: SIGINT to the whole process group. The shell
# sees its child ended by SIGINT and stops the loop (and itself) there,
# instead of going on with the next run.
rm -f "$TMP/runs"
printf 'previous\r\n' >"$TMP/list.txt"
setsid env --default-signal=INT bash -c 'for i in 1 2 3; do
        echo "$i" >>"$1/runs"
        "$0" --glob "http://h/[1-1000000000]" -o "$1/list.txt" 2>/dev/null
    done
    echo after >>"$1/runs"' "$GEN" "$TMP" &
pid=$!
sleep 0.5
kill -INT -- -"$pid"
wait_for "$pid" 5000
expect "Ctrl+C in a loop: the script ends by SIGINT" 130 "$code"
expect "Ctrl+C in a loop: one run only" "1" "$(cat "$TMP/runs")"
expect "Ctrl+C in a loop: the file stays" "previous" "$(tr -d '\r' <"$TMP/list.txt")"
rm -f "$TMP/runs"
only "Ctrl+C in a loop" "list.txt "

# SIGINT ignored at start (a script's background job) stays ignored: the run
# goes on; SIGTERM still stops it.
env --ignore-signal=INT "$GEN" --end1 999999 --end2 999999 -o "$TMP/list.txt" 2>/dev/null &
pid=$!
sleep 0.3
kill -INT "$pid"
sleep 0.3
kill -0 "$pid" 2>/dev/null && ok || fail "SIGINT ignored at start stopped the run"
kill -TERM "$pid"
wait_for "$pid" 5000
expect "SIGINT ignored at start, then SIGTERM" 143 "$code"
expect "SIGINT ignored at start: the file stays" "previous" "$(tr -d '\r' <"$TMP/list.txt")"
only "SIGINT ignored at start" "list.txt "

# Each stopping signal ends a run that waits: for a reader of a named pipe, or
# on a pipe nobody reads, within a moment.
mkfifo "$TMP/fifo"
for sig in INT TERM HUP; do
    bg -o "$TMP/fifo"
    sleep 0.3
    kill -"$sig" "$pid"
    wait_for "$pid" 5000
    expect "SIG$sig while waiting for a reader" "${ENDED_BY[$sig]}" "$code"
done
exec 3<>"$TMP/fifo"  # a reader that never reads
for sig in INT TERM; do
    bg --end1 999999 >&3
    sleep 0.3
    kill -"$sig" "$pid"
    wait_for "$pid" 5000
    expect "SIG$sig on a full pipe" "${ENDED_BY[$sig]}" "$code"
    bg --end1 999999 -o "$TMP/fifo"
    sleep 0.3
    kill -"$sig" "$pid"
    wait_for "$pid" 5000
    expect "SIG$sig on a full named pipe" "${ENDED_BY[$sig]}" "$code"
done
exec 3>&-
rm -f "$TMP/fifo"
only "stopped runs" "list.txt "

# A stop request is never lost, whatever the program is doing when it comes:
# SIGTERM at a random moment (up to 3 ms) after the program has put its
# handler in place, on a pipe nobody reads, on a named pipe nobody reads, and
# to a file it replaces. The program shares one processor with a busy loop at
# a lower priority, so the moments between its checks and its waits last
# long enough to be hit. 100 tries; each must end by SIGTERM within 5 s (a
# limit that catches a lost signal; it ends in milliseconds). The first lost
# signal ends the loop, so a hang costs five seconds.
gen_name=${GEN##*/}
gen_name=${gen_name:0:15}  # as the system keeps it
# Whether process $1 is the program (no longer the shell or env that starts
# it, whose own handlers would take the signal) and has its SIGTERM handler.
handles_term() {
    local line name=
    while read -r line; do
        [[ $line == Name:* ]] && name=${line#Name:}
        [[ $line == SigCgt:* ]] || continue
        [[ ${name//[[:space:]]/} == "$gen_name" ]] && ((0x${line//[!0-9a-f]/} & (1 << 14)))
        return
    done </proc/"$1"/status 2>/dev/null
    return 1
}
mkfifo "$TMP/never" "$TMP/fifo"
exec 8<>"$TMP/never"  # no data ever: read -t on it waits without a process
exec 3<>"$TMP/fifo"   # a reader that never reads
printf 'previous\r\n' >"$TMP/list.txt"
kinds=(">&3" "-o $TMP/fifo" "-o $TMP/list.txt --end2 999999")
taskset -c 0 bash -c 'while :; do :; done' &
hog=$!
slowest=0
for try in $(seq 100); do
    kind=${kinds[try % 3]}
    eval "taskset -c 0 nice -n 3 env --default-signal=INT,TERM,HUP \"\$GEN\" --end1 999999 \
        $kind 2>/dev/null &"
    pid=$!
    for _ in $(seq 2000); do handles_term "$pid" && break; done
    printf -v delay '0.%06d' $((RANDOM % 3000))
    read -r -t "$delay" -u 8
    kill -TERM "$pid"
    wait_for "$pid" 5000
    ((took > slowest)) && slowest=$took
    [[ $code == 143 ]] || break
done
kill "$hog"
wait "$hog" 2>/dev/null
expect "SIGTERM at a random moment ($kind, try $try)" 143 "$code"
echo "random SIGTERM: $try tries, the slowest ended ${slowest} ms after the signal"
expect "random SIGTERM: the replaced file stays" "previous" "$(tr -d '\r' <"$TMP/list.txt")"
exec 3>&- 8>&-
rm -f "$TMP/fifo" "$TMP/never"
only "random SIGTERM" "list.txt "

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
wait_for "$pid" 5000
expect "long lines: interrupted code" 143 "$code"
echo "long lines: ended ${took} ms after SIGTERM"
expect "long lines: the file stays" "previous" "$(tr -d '\r' <"$TMP/list.txt")"
only "long lines" "list.txt "

# --glob against Debian's curl: for every pattern curl takes, the same lines in
# the same order, byte for byte. curl is asked for file:///nonexistent/...
# links, each of which fails at once but is still named by -w.
CURL_ROWS=(
    # numbers, padding and steps
    '[1-3]' '[0-10]' '[01-100]' '[010-12]' '[007-11]' '[1-010]' '[00-1]' '[0-0]' '[1-1]'
    '[0-100:25]' '[1-4:3]' '[1-1:1]' '[10-20:+5]' '[1-3:01]' '[1- 3]' '[1-	3]' '[1-3: 2]'
    '[18446744073709551613-18446744073709551615]' '[0-18446744073709551615:18446744073709551615]'
    '[0-18446744073709551615:-1]' '[0000000000000000000000001-3]'
    # letters
    '[a-e]' '[A-E:2]' '[x-z]' '[a-z:25]' '[Y-b]' '[c-c]' '[a-c:+1]'
    # sets: empty and escaped elements
    '{a,b,c}' '{a,}' '{,a}' '{,}' '{a}' '{a\,b,c}' '{a\\b}' '{a\xb}' '{a\}b,\{}' '{a\[b\]}' '{\,}'
    # several groups, the rightmost fastest
    'p[1-2]/i[a-b]{x,y}.jpg' '[1-2][1-2][1-2]' '{a,b}{c,d}[08-10]'
    # what stays literal or is unescaped
    '\[1-2\]' '\{a\}' 'a\b\\c' 'x\' '[]' '[][1-2]' '{a}[]{b}' 'a[]' '%20?q=1#f'
    '[::1]' '[::1]x[1-2]' '[fe80::1%25eth0]' '[fe80::1%eth0]' '[::ffff:1.2.3.4]' '[1:2:3:4:5:6:7::]'
    '[::A]' '[::1%25a,b]' '[::1%25{a]' 'ю[1-2]{я,ё}'
    # a letter range may end on punctuation up to 25 bytes past its letter
    'x[T-]]' '[B-[]' '[b-{]' '[X-\]' '[Z-_]' '[z-~]' '[Y-]]' '[Z-`]' '[y-~:3]' '[T-]:2]' '[z-{]'
    '[T-]]x[1-2]' '[Z-[]{a,b}'
    # a user and a host in brackets stay as they are
    '[u@[::1]' '[a@b#c]' '[u@h/x]' '[@h/x]' '[u:p@h/]' '[u@h:80/]' '[u@h:0/]' '[u@h:65535/]'
    '[u@h:00000080/]' '[u@h?x]' '[u@h#]' '[u@ю/]' '[u@h%41/]' '[u@-h/]' '[u@..../]' '[[a@h/]'
    '[u@[fe80::1%25eth0]' '[u@h/@[{]' '[a-{@h/x]' '[u@h/x][1-2]' '[u@[::1%@]x' '[u@[::1%a@@]'
    "[u@$(printf 'h%.0s' $(seq 122))/]"
)
if command -v curl >/dev/null; then
    for row in "${CURL_ROWS[@]}"; do
        url="file:///nonexistent/$row"
        want=$(timeout 20 curl -s -o /dev/null -w '%{url}\n' "$url" | od -An -c)
        [[ -n "$want" ]] || fail "curl takes $row"
        got=$(timeout 20 "$GEN" --glob "$url" | od -An -c)
        expect "as curl: $row" "$want" "$got"
    done
    # The extensions are all forms curl refuses, so no pattern it takes
    # changes meaning.
    for row in '[10-1:3]' '[e-a]' '[1-5:10]' '[7-7:3]' '[1-100:1:3]' '[-5..5]' '[1..3]' '[a-zz]' \
        '[1-2][=1]' '[2,5-7,12-16:2]' '[1-3,5]' '[7,1]' '[0x00-0xff]' '[0x0A-0x0F:2]' '[0o0-0o17]' \
        '[0b0-0b11]' '[1-2][=1+50]' '[1-2][=1*2-1]' '[1-2][=1:3]' '[2024-01-30..2024-03-02]' \
        '[2024-01..2024-12:3m:%Y%m]' '[2024-01-01T00:00..2024-01-01T05:00:1h:%H]' '[<names.txt]' \
        '[1-2][<names.txt]'; do
        timeout 20 curl -s -o /dev/null -w '%{url}\n' "file:///nonexistent/$row" >"$TMP/out"
        expect "curl refuses $row" 3:0 "$?:$(wc -c <"$TMP/out")"
    done
    # Near the forms above, patterns curl refuses as well: a span past 25, a
    # descending punctuation end, a bracket that is no user and host.
    for row in '[a-~]' '[A-`]' '[z-]]' '[a-{:2]' '[Z-]' '[z-~~]' '[z- ~]' '[a@b]' '[a@b@c/]' \
        '[u@/x]' '[u@h:/]' '[u@h:65536/]' '[u@h:6553a/]' '[u@h]' '[a/b@c]' '[u@[1.2.3.4]' '[::1%@]' \
        '[u@[::1%?]' \
        "[u@$(printf 'h%.0s' $(seq 123))/]"; do
        timeout 20 curl -s -o /dev/null -w '%{url}\n' "file:///nonexistent/$row" >"$TMP/out"
        expect "curl refuses $row" 3:0 "$?:$(wc -c <"$TMP/out")"
        run --glob "file:///nonexistent/$row"
        expect "refused as by curl: $row" 1 "$code"
    done
    # A range of 2^64 values: curl's count wraps round and it makes one line;
    # here the total is refused.
    expect "curl wraps 2^64" 1 "$(timeout 20 curl -s -o /dev/null -w '%{url}\n' 'file:///nonexistent/[0-18446744073709551615]' | wc -l)"
    run --glob '[0-18446744073709551615]'
    expect "2^64 values refused" 1 "$code"
    # curl takes at most 99 pieces in a pattern, its text between the groups
    # counted (here the link's start and 98 sets); here there is no cap.
    many=$(printf '{a}%.0s' $(seq 98))
    timeout 20 curl -s -o /dev/null "file:///nonexistent/$many"
    expect "curl takes 99 pieces" 37 "$?"
    timeout 20 curl -s -o /dev/null "file:///nonexistent/{a}$many"
    expect "curl refuses 100 pieces" 3 "$?"
    run --glob "file:///nonexistent/{a}x$many"
    expect "no cap on pieces" "file:///nonexistent/ax$(printf 'a%.0s' $(seq 98))" "$out"
else
    fail "curl is needed for the compatibility table (make deps installs it)"
fi

# Extensions, through the program, with -o, --crlf and --count.
run --glob 'http://h/[10-1:3]/[=1]{a,}' -o "$TMP/glob.txt" --crlf
expect "extensions code" 0 "$code"
expect "extensions file" "$(printf 'http://h/10/10a\r\nhttp://h/10/10\r\nhttp://h/7/7a\r\nhttp://h/7/7\r\nhttp://h/4/4a\r\nhttp://h/4/4\r\nhttp://h/1/1a\r\nhttp://h/1/1\r\n' | od -An -c)" "$(od -An -c "$TMP/glob.txt")"
rm -f "$TMP/glob.txt"
run --count --glob '[1-4294967296][1-4294967295]'
expect "glob count" 18446744069414584320 "$out"
run --count --glob '{a,b}[1-18446744073709551615]'
expect "glob count past 64 bits code" 1 "$code"
expect "glob count past 64 bits" $'Шаблон не принят: строк получится больше 18446744073709551615 (позиция 6).\n{a,b}[1-18446744073709551615]\n     ^' "$err"

# A refused pattern: exit 1, the message with a caret, nothing written, the
# file as it was.
printf 'previous\r\n' >"$TMP/list.txt"
run --glob 'http://сайт/[1-5:0]' -o "$TMP/list.txt"
expect "refused pattern code" 1 "$code"
expect "refused pattern message" $'Шаблон не принят: шаг равен 0 (позиция 18).\nhttp://сайт/[1-5:0]\n                 ^' "$err"
expect "refused pattern output" "" "$out"
expect "refused pattern leaves the file" "previous" "$(tr -d '\r' <"$TMP/list.txt")"
run --glob '{a,b'
expect "unclosed set code" 1 "$code"
expect "unclosed set stdout" "" "$out"

# --glob goes with no counter option and no template; it needs a pattern.
for args in "--glob x --end1 3" "--second --glob x" "--glob x --symbol2 %" "--glob x tmpl" "--glob" \
    "--glob="; do
    # shellcheck disable=SC2086
    run $args
    expect "usage: $args" 2 "$code"
done
run --glob x --start2 1
expect "usage names the counter option" "quorvant-gen: «--glob» не сочетается с параметрами счётчиков («--start2»)" "${err%%$'\n'*}"

# Patterns from a file, one a line, each expanded in turn into the one list;
# a CR before the LF and empty lines are left out; "-" is standard input.
printf 'http://h/[1-2]\r\n\n{a,b}x\n\n' >"$TMP/patterns.txt"
run --glob-file "$TMP/patterns.txt"
expect "pattern file" $'http://h/1\nhttp://h/2\nax\nbx' "$out"
expect "pattern file code" 0 "$code"
"$GEN" --glob-file - --crlf <"$TMP/patterns.txt" >"$TMP/out"
expect "pattern file from standard input" "$(printf 'http://h/1\r\nhttp://h/2\r\nax\r\nbx\r\n' | od -An -c)" "$(od -An -c "$TMP/out")"
run --count --glob-file "$TMP/patterns.txt"
expect "pattern file count" 4 "$out"
# A pattern longer than one argument may be.
{ printf 'http://h/'; head -c 200000 /dev/zero | tr '\0' x; printf '[1-3]\n'; } >"$TMP/patterns.txt"
run --glob-file "$TMP/patterns.txt"
expect "a 200 KB pattern from a file" "3 600033" "$(wc -l <"$TMP/out") $(wc -c <"$TMP/out")"
# A refused line: named by its number, nothing written, the file as it was.
printf 'a[1-2]\n\nb[1-5:0]\n' >"$TMP/patterns.txt"
printf 'previous\r\n' >"$TMP/list.txt"
run --glob-file "$TMP/patterns.txt" -o "$TMP/list.txt"
expect "refused line code" 1 "$code"
expect "refused line message" "quorvant-gen: $TMP/patterns.txt:3: Шаблон не принят: шаг равен 0 (позиция 7)."$'\nb[1-5:0]\n      ^' "$err"
expect "refused line leaves the file" "previous" "$(tr -d '\r' <"$TMP/list.txt")"
printf '[1-2]\n[1-18446744073709551615]\n' >"$TMP/patterns.txt"
run --glob-file "$TMP/patterns.txt"
expect "lines past 64 bits over two patterns" "1|quorvant-gen: $TMP/patterns.txt:2: Шаблон не принят: со строками прежних шаблонов строк получится больше 18446744073709551615." "$code|$err"
: >"$TMP/patterns.txt"
run --glob-file "$TMP/patterns.txt"
expect "no pattern in the file" "1|quorvant-gen: $TMP/patterns.txt: Шаблон не принят: в файле нет ни одного шаблона." "$code|$err"
rm -f "$TMP/patterns.txt"
LC_ALL=C run --glob-file "$TMP/none.txt"
expect "missing pattern file" "3|quorvant-gen: $TMP/none.txt: No such file or directory" "$code|$err"
# A name with a line break or another control byte is quoted as GNU tools
# quote one, so the message stays one line.
LC_ALL=C run --glob-file "$TMP/a"$'\n'"b"$'\t'"c"
expect "a name with control bytes" "3|quorvant-gen: '$TMP/a'\$'\\n''b'\$'\\t''c': No such file or directory" "$code|$err"
LC_ALL=C run -o "$TMP/it's"$'\n/x'
expect "a quote in such a name" "3|quorvant-gen: '$TMP/it'\\''s'\$'\\n''/x': No such file or directory" "$code|$err"
for args in "--glob-file f --glob x" "--glob-file f --end1 3" "--glob-file f tmpl" "--glob-file="; do
    # shellcheck disable=SC2086
    run $args
    expect "usage: $args" 2 "$code"
done

# Values from a file: its lines (CR dropped, empty ones skipped); an
# unreadable one named with the system's reason before anything is written.
printf 'alpha\r\n\nbeta\n' >"$TMP/names.txt"
run --glob "h/[1-2]/[<$TMP/names.txt].jpg"
expect "values from a file" "0|h/1/alpha.jpg h/1/beta.jpg h/2/alpha.jpg h/2/beta.jpg" "$code|$(echo $out)"
printf 'previous\r\n' >"$TMP/list.txt"
LC_ALL=C run --glob "h/[1-2]/[<$TMP/none.txt]" -o "$TMP/list.txt"
expect "an unreadable file of values" "3|quorvant-gen: $TMP/none.txt: No such file or directory|previous" \
    "$code|$err|$(tr -d '\r' <"$TMP/list.txt")"
printf 'h/[<%s]\n' "$TMP/none.txt" >"$TMP/patterns.txt"
LC_ALL=C run --glob-file "$TMP/patterns.txt"
expect "an unreadable file of values in a pattern file" "3|quorvant-gen: $TMP/none.txt: No such file or directory" "$code|$err"
rm -f "$TMP/names.txt" "$TMP/patterns.txt"

# Names for a downloader: aria2's input file and curl's config, each fetched
# by the real program from a local server; the files land under the names
# made, a quote and a space in a name too.
run --glob 'http://h/[1-2]/{a,"b c"}.jpg' --format curl --name 'p#1_#2.jpg'
expect "curl's config" 'url = "http://h/1/a.jpg"|output = "p1_a.jpg"|url = "http://h/1/\"b c\".jpg"|output = "p1_\"b c\".jpg"' \
    "$(head -n 4 "$TMP/out" | paste -sd '|')"
run --glob 'http://h/[1-2]/{a,b}.jpg' --format aria2 --name 'p#1_#2.jpg' --crlf
expect "aria2's input file" $'http://h/1/a.jpg\r\n  out=p1_a.jpg\r\nhttp://h/1/b.jpg\r\n  out=p1_b.jpg\r' \
    "$(head -n 4 "$TMP/out")"
run --count --glob 'http://h/[1-2]/{a,b}.jpg' --format aria2 --name 'p#1_#2.jpg'
expect "a count of entries" 4 "$out"
mkdir -p "$TMP/site/1" "$TMP/site/2" "$TMP/got-aria2" "$TMP/got-curl"
for d in 1 2; do for f in a b; do echo "file $d $f" >"$TMP/site/$d/$f.txt"; done; done
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$TMP/site" >"$TMP/server.log" 2>&1 &
server=$!
for _ in $(seq 500); do grep -q 'port [0-9]' "$TMP/server.log" && break; sleep 0.01; done
port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$TMP/server.log" | head -n 1)
"$GEN" --glob "http://127.0.0.1:$port/[1-2]/{a,b}.txt" --format aria2 --name 'got #1-#2.txt' -o "$TMP/list.aria2"
timeout 60 aria2c -q -i "$TMP/list.aria2" -d "$TMP/got-aria2" --allow-overwrite=true
expect "aria2c fetched them" "0|got 1-a.txt got 1-b.txt got 2-a.txt got 2-b.txt|file 2 b" \
    "$?|$(ls "$TMP/got-aria2" | paste -sd ' ')|$(cat "$TMP/got-aria2/got 2-b.txt")"
"$GEN" --glob "http://127.0.0.1:$port/[1-2]/{a,b}.txt" --format curl --name 'got "#1"-#2.txt' -o "$TMP/list.curl"
(cd "$TMP/got-curl" && timeout 60 curl -s -K "$TMP/list.curl")
expect "curl fetched them" '0|got "1"-a.txt got "1"-b.txt got "2"-a.txt got "2"-b.txt|file 1 a' \
    "$?|$(ls "$TMP/got-curl" | paste -sd ' ')|$(cat "$TMP/got-curl/got \"1\"-a.txt")"
kill "$server"
wait "$server" 2>/dev/null
rm -rf "$TMP/site" "$TMP/got-aria2" "$TMP/got-curl" "$TMP/list.aria2" "$TMP/list.curl" "$TMP/server.log"
# A name outside the download folder, or none, is refused before anything is
# written; --name goes only with a downloader's format.
printf 'previous\r\n' >"$TMP/list.txt"
for name in 'a/#1' '..' '#1\x' 'x#3'; do
    run --glob 'http://h/[1-3]/{a,b}' --format aria2 --name "$name" -o "$TMP/list.txt"
    expect "name refused: $name" "1|previous" "$code|$(tr -d '\r' <"$TMP/list.txt")"
done
run --glob 'http://h/{a,..}' --format curl --name '#1' -o "$TMP/list.txt"
expect "a value that makes .. refused" "1|previous" "$code|$(tr -d '\r' <"$TMP/list.txt")"
run 'http://h/p@/i#.jpg' --end1 2 --digits1 2 --end2 2 --format aria2 --name 'p@_i#.jpg'
expect "counters' names" "0|http://h/p01/i1.jpg   out=p01_i1.jpg http://h/p01/i2.jpg   out=p01_i2.jpg http://h/p02/i1.jpg   out=p02_i1.jpg http://h/p02/i2.jpg   out=p02_i2.jpg" \
    "$code|$(paste -sd ' ' "$TMP/out")"
for args in "--glob x --name y" "--glob x --format plain --name y" "--glob x --format wget" "--end1 3 --name y"; do
    # shellcheck disable=SC2086
    run $args
    expect "usage: $args" 2 "$code"
done

# Stopped by a signal like the counter lists, the file as it was.
printf 'previous\r\n' >"$TMP/list.txt"
env --default-signal=TERM "$GEN" --glob 'http://h/[1-999999999]/[1-99999]' -o "$TMP/list.txt" 2>/dev/null &
pid=$!
sleep 0.5
kill -TERM "$pid"
wait_for "$pid" 5000
expect "glob interrupted code" 143 "$code"
expect "glob interrupted run leaves the file" "previous" "$(tr -d '\r' <"$TMP/list.txt")"
only "glob interrupted run" "list.txt "

# Every form and format the same way.
seq 1000 >"$TMP/values.txt"
for args in "--glob|h/[2000-01-01T00:00..9999-12-31T23:59]" "--glob|h/[1-9,10-999999999:3]/[=1*2+1]" \
    "--glob|h/[<$TMP/values.txt]/[0x0-0xffffffffff]" "--format aria2 --name n#1 --glob|h/[1-999999999]" \
    "--format curl --name @ --end1|999999999"; do
    # shellcheck disable=SC2086
    env --default-signal=TERM "$GEN" ${args%%|*} "${args##*|}" -o "$TMP/list.txt" 2>/dev/null &
    pid=$!
    sleep 0.2
    kill -TERM "$pid"
    wait_for "$pid" 5000
    expect "interrupted: $args" "143|previous" "$code|$(tr -d '\r' <"$TMP/list.txt")"
done
rm -f "$TMP/values.txt"
only "forms interrupted" "list.txt "

# No progress when standard error is not a terminal.
"$GEN" --end1 3000000 -o /dev/null 2>"$TMP/err"
expect "no progress off a terminal" "" "$(cat "$TMP/err")"


# One writer at a time. A file written in place (it has a second name) that
# another program holds locked is refused at once: exit 3, a message naming
# the file, the file as it was.
mkdir "$TMP/two"
printf 'old\r\n' >"$TMP/two/list.txt"
ln "$TMP/two/list.txt" "$TMP/two/other.txt"
exec 8<"$TMP/two/list.txt"
flock -x 8
start=${EPOCHREALTIME/./}
run --end1 3 -o "$TMP/two/list.txt"
took=$(((${EPOCHREALTIME/./} - start) / 1000))
exec 8<&-
expect "locked file code" 3 "$code"
[[ "$err" == *"$TMP/two/list.txt"*"сейчас записывает другая программа"* ]] && ok ||
    fail "locked file message: $err"
expect "locked file stays" "old" "$(tr -d '\r' <"$TMP/two/list.txt")"
# Refused at once, not after a wait (the limit catches a wait; it is no speed test).
((took < 5000)) && ok || fail "a refused writer took $took ms"

# Two programs started together on that file, many rounds: it always holds one
# whole list, and a program that lost says so and exits 3.
"$GEN" 'http://a/@/#' --end1 300 --end2 999 --crlf >"$TMP/two/a.want"
"$GEN" 'http://bbbbbbbb/@/#' --end1 300 --end2 999 --crlf >"$TMP/two/b.want"
refused=0
for round in $(seq 10); do
    "$GEN" 'http://a/@/#' --end1 300 --end2 999 --crlf -o "$TMP/two/list.txt" 2>"$TMP/two/a.err" &
    a=$!
    "$GEN" 'http://bbbbbbbb/@/#' --end1 300 --end2 999 --crlf -o "$TMP/two/list.txt" 2>"$TMP/two/b.err" &
    b=$!
    wait "$a"
    ca=$?
    wait "$b"
    cb=$?
    for w in a:$ca b:$cb; do
        c=${w#*:}
        if [ "$c" = 3 ]; then
            refused=$((refused + 1))
            [[ "$(cat "$TMP/two/${w%%:*}.err")" == *"$TMP/two/list.txt"*"сейчас записывает другая программа"* ]] &&
                ok || fail "round $round: refused writer's message: $(cat "$TMP/two/${w%%:*}.err")"
        else
            expect "round $round: writer ${w%%:*} code" 0 "$c"
        fi
    done
    if cmp -s "$TMP/two/list.txt" "$TMP/two/a.want"; then
        [ "$ca" = 0 ] && ok || fail "round $round: a's list from a refused writer"
    elif cmp -s "$TMP/two/list.txt" "$TMP/two/b.want"; then
        [ "$cb" = 0 ] && ok || fail "round $round: b's list from a refused writer"
    else
        fail "round $round: list.txt is neither list ($(stat -c %s "$TMP/two/list.txt") bytes, codes $ca $cb)"
    fi
    [ "$(stat -c %i "$TMP/two/list.txt")" = "$(stat -c %i "$TMP/two/other.txt")" ] && ok ||
        fail "round $round: the second name lost the file"
done
echo "two writers: $refused of 10 rounds had a refused writer"
rm -rf "$TMP/two"

# A run killed while it writes leaves its hidden temporary file; the next run
# into the folder removes it, and leaves that of a run still writing there.
# (Each long run is stopped as soon as its file shows, so little is written.)
mkdir "$TMP/stale"
temps() { (cd "$TMP/stale" && ls -A | grep '^\.qv.*\.tmp$' | sort); }
# Starts a long run into the folder and stops it once its temporary file
# shows; sets pid and temp (the new file's name).
stopped_run() {
    local before=$(temps)
    env --default-signal=INT,TERM "$GEN" --end1 999999 --end2 999999 -o "$TMP/stale/$1" 2>/dev/null &
    pid=$!
    temp=""
    for _ in $(seq 1000); do
        temp=$(comm -13 <(echo "$before") <(temps) | head -n 1)
        [ -n "$temp" ] && break
        sleep 0.005
    done
    kill -STOP "$pid"
}
stopped_run live.txt
live_pid=$pid live_temp=$temp
stopped_run killed.txt
killed_temp=$temp
kill -KILL "$pid"
wait "$pid" 2>/dev/null
[ -n "$live_temp" ] && [ -n "$killed_temp" ] && ok || fail "no temporary files to test with: [$live_temp] [$killed_temp]"
expect "before the next run" "$(printf '%s\n' "$live_temp" "$killed_temp" | sort)" "$(temps)"
run --end1 3 -o "$TMP/stale/short.txt"
expect "next run code" 0 "$code"
expect "the killed run's file is gone, the live run's stays" "$live_temp" "$(temps)"
kill -CONT "$live_pid"
kill -TERM "$live_pid"
wait_for "$live_pid" 5000
expect "live run stopped" 143 "$code"
expect "all that is left" "short.txt" "$(ls -A "$TMP/stale")"
rm -rf "$TMP/stale"

# The rules of shared folders and of writers that meet, as real users: root
# runs them as nobody (65534) and as users of no name (4242, 4243), with
# setpriv.
if [[ $(id -u) -ne 0 ]] || ! command -v setpriv >/dev/null; then
    echo "SKIP: the cases of other users need root and setpriv"
elif ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$GEN"; then
    echo "SKIP: the cases of other users: user 65534 may not run $GEN (a folder on its way is closed)"
else
    # Becomes the program "$3"... as user $1 in the groups $2 (the first one
    # its own): in a subshell or a background job only, which it replaces, so
    # that $! is the program.
    as() {
        local user=$1 group=$2
        shift 2
        exec setpriv --reuid="$user" --regid="${group%%:*}" --groups="${group#*:}" "$@"
    }
    # Runs the program with "$3"... as user $1 in the groups $2; sets code, err.
    run_as() {
        (LC_ALL=C as "$1" "$2" "$GEN" "${@:3}" >/dev/null 2>"$TMP/err")
        code=$?
        err=$(cat "$TMP/err")
    }

    # In a sticky folder that others may write, as /tmp: another user's link
    # is not followed and another user's file is not written, as a shell's
    # "echo > list.txt" is refused there; without the sticky bit the link is
    # followed.
    mkdir "$TMP/shared" "$TMP/victim"
    printf 'precious\n' >"$TMP/victim/precious.txt"
    chown -R 65534:65534 "$TMP/victim"
    STICKY=(
        # case ; the shared folder's mode ; what is planted ; status ; the victim's file afterwards
        "another user's link in a sticky folder;1777;link;3;precious"
        "another user's empty 0666 file in a sticky folder;1777;file;3;"
        "another user's link without the sticky bit;0777;link;0;http://attacker-chosen/3"
    )
    for row in "${STICKY[@]}"; do
        IFS=';' read -r name mode planted want_code want_file <<<"$row"
        chmod "$mode" "$TMP/shared"
        rm -f "$TMP/shared/list.txt"
        printf 'precious\n' >"$TMP/victim/precious.txt"
        if [ "$planted" = link ]; then
            ln -s "$TMP/victim/precious.txt" "$TMP/shared/list.txt"
            victim=$TMP/victim/precious.txt
        else
            : >"$TMP/shared/list.txt"
            chmod 0666 "$TMP/shared/list.txt"
            victim=$TMP/shared/list.txt
        fi
        chown -h 4242:4242 "$TMP/shared/list.txt"
        (cd "$TMP/shared" && run_as 65534 65534:65534 'http://attacker-chosen/@' --end1 3 -o list.txt
            echo "$code" >"$TMP/code"; echo "$err" >"$TMP/err2")
        expect "$name: status" "$want_code" "$(cat "$TMP/code")"
        if [ "$want_code" = 3 ]; then
            expect "$name: message" "quorvant-gen: list.txt: Permission denied" "$(cat "$TMP/err2")"
        fi
        expect "$name: the victim's file" "$want_file" "$(tail -n 1 "$victim")"
        expect "$name: nothing left" "list.txt" "$(ls -A "$TMP/shared")"
    done
    rm -rf "$TMP/shared" "$TMP/victim" "$TMP/code" "$TMP/err2"

    # A writer in place and a replacing writer of one file at once: the
    # replacing one is refused while the other writes, and no writer says a
    # list is written that is not under the name. The in-place writer is
    # stopped (SIGSTOP) once it has emptied the file and begun, the replacing
    # one runs to its end meanwhile, then the first goes on.
    # case ; folder owner:group and mode ; list.txt owner:group and mode ;
    # the in-place writer (user, group:groups) ; the replacing one
    MEETING=(
        "nobody in place, root replacing;0:0 0755;0:0 0666;65534 65534:65534;0 0:0"
        "a group-writable setgid folder;0:4300 2775;4242:4300 0664;4243 4300:4300;4242 4300:4300"
        "a sticky folder of the file's owner;4242:4242 1777;4242:4242 0666;65534 65534:65534;4242 4242:4242"
    )
    mkdir "$TMP/meet"
    "$GEN" 'http://a/@/#' --end1 20 --end2 99999 --crlf >"$TMP/a.want"
    for row in "${MEETING[@]}"; do
        IFS=';' read -r name folder file in_place replacing <<<"$row"
        chown "${folder% *}" "$TMP/meet" && chmod "${folder#* }" "$TMP/meet"
        conclusive=""
        for try in 1 2 3 4 5; do
            rm -f "$TMP/meet/list.txt"
            printf 'old\r\n' >"$TMP/meet/list.txt"
            chown "${file% *}" "$TMP/meet/list.txt" && chmod "${file#* }" "$TMP/meet/list.txt"
            as ${in_place% *} ${in_place#* } "$GEN" 'http://a/@/#' --end1 20 --end2 99999 --crlf \
                -o "$TMP/meet/list.txt" 2>"$TMP/a.err" &
            a=$!
            for _ in $(seq 3000); do
                (($(stat -c %s "$TMP/meet/list.txt") > 5)) && break
                sleep 0.001
            done
            kill -STOP "$a"
            if ! kill -0 "$a" 2>/dev/null || [ "$(stat -c %s "$TMP/meet/list.txt")" = "$(stat -c %s "$TMP/a.want")" ]; then
                kill -CONT "$a" 2>/dev/null
                wait "$a"
                continue  # ended before it was stopped: once more
            fi
            run_as ${replacing% *} ${replacing#* } 'http://bbbbbbbb/@' --end1 5 --crlf -o "$TMP/meet/list.txt"
            b=$code b_err=$err
            kill -CONT "$a"
            wait_for "$a" 30000
            conclusive=$try
            break
        done
        if [ -z "$conclusive" ]; then
            fail "$name: the in-place writer always ended before it could be stopped"
            continue
        fi
        expect "$name: the replacing writer is refused" 3 "$b"
        [[ $b_err == *"сейчас записывает другая программа"* ]] && ok || fail "$name: refused writer's message: $b_err"
        expect "$name: the in-place writer" 0 "$code"
        cmp -s "$TMP/meet/list.txt" "$TMP/a.want" && ok ||
            fail "$name: list.txt is not the in-place writer's list ($(stat -c %s "$TMP/meet/list.txt") bytes; head: $(head -c 20 "$TMP/meet/list.txt"))"
        expect "$name: nothing left" "list.txt" "$(ls -A "$TMP/meet")"
    done
    rm -rf "$TMP/meet" "$TMP/a.want" "$TMP/a.err"

    # A killed run over a list the user may only write (0200) leaves a
    # temporary file of that mode; the next run into the folder removes it,
    # and leaves other users' files of that name, whatever their mode.
    mkdir "$TMP/only"
    chown 65534:65534 "$TMP/only"
    printf 'old\r\n' >"$TMP/only/list.txt"
    chown 65534:65534 "$TMP/only/list.txt" && chmod 0200 "$TMP/only/list.txt"
    as 65534 65534:65534 "$GEN" --end1 999999 --end2 999999 -o "$TMP/only/list.txt" 2>/dev/null &
    pid=$!
    killed=""
    for _ in $(seq 1000); do
        killed=$(cd "$TMP/only" && ls -A | grep '^\.qv.*\.tmp$')
        [ -n "$killed" ] && break
        sleep 0.005
    done
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    expect "a killed run over a 0200 list: its temporary file's mode" 200 "$(stat -c %a "$TMP/only/$killed" 2>&1)"
    for other in ".qvRoot01.tmp 0:0 0200" ".qvRoot02.tmp 0:0 0644" ".qvUser01.tmp 4242:4242 0666"; do
        read -r f owner mode <<<"$other"
        printf 'stale' >"$TMP/only/$f" && chown "$owner" "$TMP/only/$f" && chmod "$mode" "$TMP/only/$f"
    done
    run_as 65534 65534:65534 --end1 3 -o "$TMP/only/short.txt"
    expect "the next run" 0 "$code"
    expect "the killed run's 0200 file is gone, other users' stay" ".qvRoot01.tmp .qvRoot02.tmp .qvUser01.tmp list.txt short.txt " \
        "$(ls -A "$TMP/only" | sort | tr '\n' ' ')"
    rm -rf "$TMP/only"
fi

# A reader's shared lock (flock -s) asks that the file not change while it
# reads: a writer in place is refused at once, told the file is in use (not
# that another program writes it); a replacing writer goes on, as the reader
# keeps the file it has open.
mkdir "$TMP/read"
printf 'old\r\n' >"$TMP/read/list.txt"
ln "$TMP/read/list.txt" "$TMP/read/other.txt"
printf 'old\r\n' >"$TMP/read/single.txt"
for f in list.txt single.txt; do
    exec 7<"$TMP/read/$f"
    flock -s 7
    run --end1 3 -o "$TMP/read/$f"
    if [ "$f" = list.txt ]; then
        expect "a reader's lock, in place: status" 3 "$code"
        expect "a reader's lock, in place: message" "quorvant-gen: $TMP/read/$f: сейчас занят другой программой, список в него не записан" "$err"
        expect "a reader's lock, in place: the file" "old" "$(tr -d '\r' <"$TMP/read/$f")"
    else
        expect "a reader's lock, replaced: status" 0 "$code"
        expect "a reader's lock, replaced: the file" "http://www.example.com/page3/image#.jpg" "$(tail -n 1 "$TMP/read/$f")"
    fi
    exec 7<&-
done
rm -rf "$TMP/read"

# A stop that comes once every byte is written, while the list is synced
# before it takes its name, is still a stop: the run ends by the signal, the
# old file stays, no temporary file is left. The run is held (SIGSTOP) as soon
# as its temporary file holds the whole list; the round counts if the file is
# still there then.
mkdir -p /var/tmp/qv-sync-$$
SYNC=/var/tmp/qv-sync-$$
"$GEN" 'http://h/@/#' --end1 1000 --end2 9999 | wc -c >"$SYNC/size"
size=$(cat "$SYNC/size")
rm -f "$SYNC/size"
conclusive=0
for try in 1 2 3 4 5; do
    printf 'previous\r\n' >"$SYNC/list.txt"
    env --default-signal=INT "$GEN" 'http://h/@/#' --end1 1000 --end2 9999 -o "$SYNC/list.txt" 2>/dev/null &
    pid=$!
    temp=""
    for _ in $(seq 20000); do
        temp=$(cd "$SYNC" && ls -A | grep '^\.qv.*\.tmp$')
        [ -n "$temp" ] && [ "$(stat -c %s "$SYNC/$temp" 2>/dev/null)" = "$size" ] && break
        kill -0 "$pid" 2>/dev/null || break
    done
    kill -STOP "$pid" 2>/dev/null
    if [ -n "$temp" ] && [ -e "$SYNC/$temp" ] && [ "$(stat -c %s "$SYNC/$temp")" = "$size" ]; then
        conclusive=$((conclusive + 1))
        kill -INT "$pid"
        kill -CONT "$pid"
        wait_for "$pid" 30000
        expect "SIGINT during the final sync: status" 130 "$code"
        expect "SIGINT during the final sync: the file stays" "previous" "$(tr -d '\r' <"$SYNC/list.txt")"
        expect "SIGINT during the final sync: nothing left" "list.txt" "$(ls -A "$SYNC")"
        break
    fi
    kill -CONT "$pid" 2>/dev/null
    wait "$pid"
done
((conclusive > 0)) && ok || fail "SIGINT during the final sync: the run was never held before its rename"
echo "SIGINT during the final sync: held before the rename at try $try"
rm -rf "$SYNC"

summary
