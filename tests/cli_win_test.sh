#!/usr/bin/env bash
# quorvant-gen.exe as a process under Wine: output, exit codes, messages,
# files, UTF-8 arguments, texts in a console, Ctrl+C.
#   tests/cli_win_test.sh path/to/quorvant-gen.exe path/to/wine-run.sh path/to/console_screen.exe \
#       path/to/full_pipe.exe
# (Ctrl+Break is not tested: Wine here refuses GenerateConsoleCtrlEvent, and
# turns no signal into it.)
set -u
GEN=$1
WINE=$2
SCREEN=$3
FULL_PIPE=$4
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
source "$(dirname "$0")/checks.sh"
cd "$TMP" || exit 1

# Runs the program (at most 60 s); sets out, err (without CRs: the console's
# text mode ends the program's own lines with CR LF), code.
run() {
    timeout 60 "$WINE" "$GEN" "$@" >"$TMP/out" 2>"$TMP/err"
    code=$?
    out=$(tr -d '\r' <"$TMP/out")
    err=$(tr -d '\r' <"$TMP/err")
}
# Nothing in the folder but these names.
only() { expect "$1: folder" "$2" "$(ls -A "$TMP" | grep -v -e '^out$' -e '^err$' | tr '\n' ' ')"; }

# A list into a file, byte for byte.
run 'http://h/p@/i#.jpg' --end1 2 --second --end2 2 --digits2 2 --crlf -o list.txt
expect "list code" 0 "$code"
expect "list bytes" "$(printf 'http://h/p1/i01.jpg\r\nhttp://h/p1/i02.jpg\r\nhttp://h/p2/i01.jpg\r\nhttp://h/p2/i02.jpg\r\n' | od -An -c)" "$(od -An -c list.txt)"
# To standard output, the lines end as asked: LF by default.
run 'ftp://h/@' --end1 2
expect "stdout bytes" "$(printf 'ftp://h/1\nftp://h/2\n' | od -An -c)" "$(od -An -c "$TMP/out")"

run --count --end1 '$FFFFF' --start1 0 --second --start2 0 --end2 1048575
expect "count" 1099511627776 "$out"
expect "count code" 0 "$code"

# Refused settings: exit 1, the check's message in UTF-8, the file untouched.
printf 'previous\r\n' >list.txt
run --step1 0 -o list.txt
expect "refused code" 1 "$code"
expect "refused message" "Неправильное значение ШАГА." "$err"
expect "refused leaves the file" "previous" "$(tr -d '\r' <list.txt)"
run --digits1 x -o list.txt
expect "conversion code" 1 "$code"
expect "conversion text" "'x' is not a valid integer value." "$err"
expect "conversion leaves the file" "previous" "$(tr -d '\r' <list.txt)"
run --bogus
expect "usage code" 2 "$code"

# Input/output errors: exit 3, the program, the file and the system's text
# for its code (FormatMessageW; Wine's in English), or the program's own.
run -o 'no\such\folder\list.txt'
expect "missing folder code" 3 "$code"
expect "missing folder message" 'quorvant-gen: no\such\folder\list.txt: Path not found' "$err"
run -o 'list?.txt'
expect "bad name code" 3 "$code"
expect "bad name message" "quorvant-gen: list?.txt: Invalid name" "$err"
mkdir folder
run -o folder
expect "folder code" 3 "$code"
expect "folder message" "quorvant-gen: folder: это папка, а не файл" "$err"
rmdir folder
if [ -w /dev/full ]; then
    run -o 'Z:\dev\full' --end1 99999
    expect "full disk code" 3 "$code"
    expect "full disk message" 'quorvant-gen: Z:\dev\full: Disk full' "$err"
fi
only "after the errors" "list.txt "

# UTF-8 arguments: a Cyrillic template, symbol and folder.
mkdir 'Списки'
run 'http://сайт/стр№.html' --symbol1 '№' --end1 2 --crlf -o 'Списки\список.txt'
expect "cyrillic code" 0 "$code"
expect "cyrillic list" $'http://сайт/стр1.html\r\nhttp://сайт/стр2.html\r' "$(cat 'Списки/список.txt')"
rm -r 'Списки'

# In a console the texts read as written, whatever its code page: what the
# console shows once the program has ended (COLUMNS x ROWS, see
# console_screen.cpp). Sets screen and code. The program's name is given as
# Windows knows it (Wine's drive Z: is /).
WINGEN="Z:${GEN//\//\\}"
in_console() {
    timeout 120 "$WINE" "$SCREEN" "$@" >"$TMP/out"
    code=$?
    screen=$(cat "$TMP/out")
}
run --help
help=$out
in_console 120 150 "$WINGEN" --help
expect "console: help code" 0 "$code"
expect "console: help" "$help" "$screen"
expect "console: help's first line" "Использование: quorvant-gen [ПАРАМЕТР]... [ССЫЛКА]" "${screen%%$'\n'*}"
in_console 120 150 "$WINGEN" --bogus
expect "console: usage code" 2 "$code"
expect "console: usage message" $'quorvant-gen: неизвестный параметр «--bogus»\nПопробуйте «quorvant-gen --help» для получения справки.' "$screen"
# Sent through a pipe into cmd's "more", or into a file that cmd's "type"
# shows, the texts read right in the console's code page (866 here; 437 has
# no Cyrillic). The list stays UTF-8 in the file.
printf '@echo off\r\nchcp 866 >nul\r\n"%s" --help | more\r\n"%s" --bogus 2>err.txt\r\ntype err.txt\r\n' \
    "$WINGEN" "$WINGEN" >piped.cmd
in_console 120 150 'C:\windows\system32\cmd.exe' /c piped.cmd
# The help has only characters that code page 866 (and, but for its Russian
# words, 437) has, so it reads there as written: "..." stays "..." (an
# ellipsis would become ":", the step's own sign, by Wine's table), quotes
# stay quotes. The error message keeps its «», which 866 shows as <>.
in866() { sed 's/«/</g; s/»/>/g; s/—/-/g; s/…/:/g'; }
expect "console: help through more, then an error through a file" \
    "$help"$'\n'"$(in866 <<<'quorvant-gen: неизвестный параметр «--bogus»'$'\n''Попробуйте «quorvant-gen --help» для получения справки.')" \
    "$screen"
expect "console: the help's ranges through more" \
    $'  [1-100:1:3]                     начало, конец, шаг, цифр: 001 ... 100\n  [a-zz]                          a ... z, aa ... zz' \
    "$(grep -F -e '[1-100:1:3] ' -e '[a-zz] ' <<<"$screen")"
in_console 120 150 'C:\windows\system32\cmd.exe' /c "chcp 866 >nul & $WINGEN" 'http://сайт/@' --end1 2 '>list8.txt'
expect "console: the list in a file stays UTF-8" $'http://сайт/1\nhttp://сайт/2' "$(tr -d '\r' <list8.txt)"
rm -f piped.cmd err.txt list8.txt
# A list of 1 MiB and a little more: the writer's buffer ends in the middle
# of the "й" of line 47663, which comes whole all the same. The screen keeps
# its last 149 lines. (Standard error goes nowhere: no progress line.)
in_console -e 120 150 "$WINGEN" 'http://сайт/@' --digits1 5 --end1 47700
expect "console: list code" 0 "$code"
expect "console: list" "$(printf 'http://сайт/%05d\n' $(seq 47552 47700))" "$screen"
# The progress line reads right while the run goes on and is gone at its
# end. It shows after a second: 2·10⁹ lines to nowhere take about 14 s here
# (145 million lines a second), so a machine ten times faster still shows
# it, and a loaded one ends well within console_screen's 60 s.
in_console -o -w 120 150 "$WINGEN" --end1 99999 --end2 19999
expect "console: progress code" 0 "$code"
progress='^[0-9]+ строк, +[0-9]+%, [0-9]+\.[0-9] млн строк/с$'
[[ $(head -n 1 "$TMP/out") =~ $progress ]] && ok || fail "console: progress: [$(head -n 1 "$TMP/out")]"
expect "console: progress cleared" "" "$(tail -n +2 "$TMP/out")"

# The help's examples as cmd runs them from a batch file, word for word (cmd
# would keep single quotes as part of the argument).
examples=$(sed -n '/^Примеры:/,/^$/p' <<<"$help" | grep '^  quorvant-gen ')
run_in_cmd() {
    printf '@echo off\r\nset PATH=%s;%%PATH%%\r\n%s\r\n' "${WINGEN%\\*}" "$1" >example.cmd
    # (more, as Wine's cmd has it, marks each screenful even into a pipe.)
    timeout 60 "$WINE" cmd /c example.cmd | tr -d '\r' | grep -v '^-- More'
    rm example.cmd
}
expect "cmd: first example" "$(printf 'http://example.com/img%03d.jpg\n' 1 2 3 4 5)" \
    "$(run_in_cmd "$(sed -n 1p <<<"$examples")")"
expect "cmd: piped example" "$(for p in 1 2 3; do printf "http://example.com/p$p/i%d.jpg\\n" $(seq 10); done)" \
    "$(run_in_cmd "$(sed -n 2p <<<"$examples")")"
list=$(run_in_cmd "$(sed -n 4p <<<"$examples")")
expect "cmd: glob example" "2500 http://example.com/2020/img001.jpg http://example.com/2024/img250.png" \
    "$(wc -l <<<"$list") $(head -n 1 <<<"$list") $(tail -n 1 <<<"$list")"

# Ctrl+C (Wine turns SIGINT into the console's Ctrl+C): the run stops, exit
# 130, the previous file stays and no temporary file is left.
printf 'previous\r\n' >list.txt
timeout 60 "$WINE" "$GEN" --end1 999999 --end2 999999 -o list.txt 2>/dev/null &
pid=$!
# Stopped once it has begun writing its temporary file.
for _ in $(seq 100); do
    ls -A | grep -q '^\.qv.*\.tmp$' && break
    sleep 0.1
done
ls -A | grep -q '^\.qv.*\.tmp$' && ok || fail "no temporary file while writing"
kill -INT "$pid"
wait "$pid"
expect "Ctrl+C code" 130 "$?"
expect "Ctrl+C leaves the file" "previous" "$(tr -d '\r' <list.txt)"
only "after Ctrl+C" "list.txt "

# Ctrl+C while the list goes to a pipe nobody reads (full_pipe.cpp): the run
# stops within a second, however close the Ctrl+C comes to a write. A write
# that has begun is cancelled; one the Ctrl+C comes just before must not
# begin. The moment is swept over the program's first milliseconds, where
# its first write begins. One that comes before the program listens for it
# ends the program the system's way (under Wine with code 0), and tells
# nothing: such tries are left out, and at least a third must come later.
#
# It runs only with QUORVANT_CTRLC_SWEEP=1: Wine 8 itself now and then fails
# when the signal that stands for Ctrl+C comes while a process is starting
# ("malloc assertion failure in sysmalloc", and that try did not end), which
# this sweep cannot tell from the fault it looks for. The core test
# OutputWin.WriteToAFullPipeEndsWhenAStopIsAsked runs every time.
if [ "${QUORVANT_CTRLC_SWEEP:-0}" = 1 ]; then
    heard=0
    for delay in $(seq 0 4 44); do
        # A mark of this try in the program's command line, to find its process.
        mark=try$$x$delay
        timeout 60 "$WINE" "$FULL_PIPE" "$WINGEN" "http://h/$mark/@/#" --end1 999999 \
            --second --end2 999999 &
        job=$!
        gen= holder=
        for _ in $(seq 1000); do
            gen=$(pgrep -f "^[^ ]*quorvant-gen\.exe http://h/$mark/")
            holder=$(pgrep -f "^[^ ]*full_pipe\.exe .*$mark/")
            [ -n "$gen" ] && [ -n "$holder" ] && break
            sleep 0.005
        done
        sleep "$(printf '0.%03d' "$delay")"
        kill -INT $holder $gen
        wait "$job"
        code=$?
        case $code in
            0) ;;
            130) heard=$((heard + 1)) ;;
            *) fail "Ctrl+C on a full pipe, ${delay} ms after the start: code $code" ;;
        esac
    done
    [ "$heard" -ge 4 ] && ok || fail "Ctrl+C on a full pipe: only $heard of 12 tries heard"
fi


# One writer at a time. While one program writes list.txt (in place, as it
# has a second name; or replacing it) another is refused at once: exit 3, a
# message naming the file, and the first one's list goes on.
for kind in "in place" "replaced"; do
    rm -f list.txt other.txt
    printf 'old\r\n' >list.txt
    [ "$kind" = "in place" ] && ln list.txt other.txt
    timeout 60 "$WINE" "$GEN" 'http://a/@/#' --end1 999999 --end2 999999 -o list.txt 2>/dev/null &
    pid=$!
    # Once it writes: the file emptied and growing, or its temporary file made.
    for _ in $(seq 300); do
        if [ "$kind" = "in place" ]; then
            [ "$(stat -c %s list.txt)" -gt 100 ] && break
        else
            ls -A | grep -q '^\.qv.*\.tmp$' && break
        fi
        sleep 0.1
    done
    run 'http://b/@' --end1 3 -o list.txt
    expect "$kind: second writer code" 3 "$code"
    [[ "$err" == *"list.txt"*"сейчас записывает другая программа"* ]] && ok ||
        fail "$kind: second writer message: $err"
    kill -INT "$pid"
    wait "$pid"
    expect "$kind: first writer stopped" 130 "$?"
    if [ "$kind" = "in place" ]; then
        expect "$kind: the first writer's lines" "http://a/1/1" "$(head -n 1 list.txt | tr -d '\r')"
        expect "$kind: one file, two names" "$(stat -c %i list.txt)" "$(stat -c %i other.txt)"
    else
        expect "$kind: the file as it was" "old" "$(tr -d '\r' <list.txt)"
    fi
done
rm -f list.txt other.txt

# A run killed while it writes leaves its hidden temporary file; the next run
# into the folder removes it, and leaves that of a run still writing there
# (held open, so the system would not remove it anyway).
mkdir stale
temps() { (cd stale && ls -A | grep '^\.qv.*\.tmp$' | sort); }
# Starts a long run writing stale/$1; returns once its temporary file shows.
long_run() {
    local before
    before=$(temps)
    timeout 60 "$WINE" "$GEN" --end1 999999 --end2 999999 -o "stale/$1" 2>/dev/null &
    pid=$!
    temp=""
    for _ in $(seq 300); do
        temp=$(comm -13 <(echo "$before") <(temps) | head -n 1)
        [ -n "$temp" ] && break
        sleep 0.1
    done
}
long_run live.txt
live_pid=$pid live_temp=$temp
killed=killed-$$-$RANDOM.txt  # a name no other test's process has
long_run "$killed"
killed_temp=$temp
# The Windows process itself with the rest (matched by its arguments).
pkill -KILL -f "quorvant-gen.exe.*stale/$killed"
{ wait "$pid"; } 2>/dev/null
[ -n "$live_temp" ] && [ -n "$killed_temp" ] && ok || fail "no temporary files to test with: [$live_temp] [$killed_temp]"
expect "before the next run" "$(printf '%s\n' "$live_temp" "$killed_temp" | sort)" "$(temps)"
run --end1 3 -o stale/short.txt
expect "next run code" 0 "$code"
expect "the killed run's file is gone, the live run's stays" "$live_temp" "$(temps)"
kill -INT "$live_pid"
wait "$live_pid"
expect "live run stopped" 130 "$?"
expect "all that is left" "short.txt" "$(ls -A stale)"
rm -rf stale

summary
