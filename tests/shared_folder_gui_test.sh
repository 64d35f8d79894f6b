#!/usr/bin/env bash
# The window program in a sticky folder that others may write, as a user
# other than the folder's owner, driven under Xvfb as a person would: "В
# файл >>" over another user's link to the user's own file, and over another
# user's empty 0666 list.txt, shows the error and leaves the file as it was;
# the same link in a folder without the sticky bit is followed.
#   tests/shared_folder_gui_test.sh path/to/quorvant
# Exit 77 (skipped) without Xvfb or xdotool, or when not root (the users are
# made with setpriv: nobody, 65534, runs the program; 4242 plants).
set -u
APP=$(readlink -f "$1")
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/gui_drive.sh"
if [[ $(id -u) -ne 0 ]] || ! command -v setpriv >/dev/null; then
    echo "SKIP: needs root and setpriv, to run the program as another user"
    exit 77
fi
if ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$APP"; then
    echo "SKIP: user 65534 may not run $APP (a folder on its way is closed)"
    exit 77
fi
begin_drive shared
chmod 0755 "$TOP"
mkdir "$TOP/home" "$TOP/victim"
printf 'precious\n' >"$TOP/victim/precious.txt"
chown -R 65534:65534 "$TOP/home" "$TOP/victim"

BGENF="160 156"

start_app() {
    (cd "$DIR" && exec setpriv --reuid=65534 --regid=65534 --clear-groups \
        env HOME="$TOP/home" XDG_RUNTIME_DIR="$TOP/home" "$APP") >"$TOP/app.log" 2>&1 &
    app_pid=$!
    wait_main "$TOP/app.log"
    sleep 0.5
    locate_main
}

# case ; the folder's mode ; what is planted as list.txt ; whether it is refused
CASES=(
    "another user's link in a sticky folder;1777;link;refused"
    "another user's empty 0666 file in a sticky folder;1777;file;refused"
    "another user's link without the sticky bit;0777;link;followed"
)
for row in "${CASES[@]}"; do
    IFS=';' read -r name mode planted outcome <<<"$row"
    chmod "$mode" "$DIR"
    rm -f "$DIR/list.txt"
    printf 'precious\n' >"$TOP/victim/precious.txt"
    if [ "$planted" = link ]; then
        ln -s "$TOP/victim/precious.txt" "$DIR/list.txt"
        victim=$TOP/victim/precious.txt before=precious
    else
        : >"$DIR/list.txt"
        chmod 0666 "$DIR/list.txt"
        victim=$DIR/list.txt before=""
    fi
    chown -h 4242:4242 "$DIR/list.txt"
    start_app
    click_at $BGENF
    if [ "$outcome" = refused ]; then
        if box=$(window Quorvant 50 "$main"); then
            ok
            sleep 0.3
            xdotool key Return
            gone "$box" 5000 && ok || fail_seen "$name: the error did not close"
        else
            fail_seen "$name: no error shown"
        fi
        expect "$name: the file" "$before" "$(cat "$victim")"
    else
        for _ in $(seq 50); do [ "$(wc -l <"$victim")" = 20 ] && break; sleep 0.1; done
        expect "$name: the link's file holds the list" "http://www.example.com/page20/image#.jpg" \
            "$(tr -d '\r' <"$victim" | tail -n 1)"
    fi
    expect "$name: nothing left beside it" "list.txt" "$(ls -A "$DIR")"
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null
    app_pid=""
done

summary
