#!/bin/sh
# The progress window's Cancel button as a user meets it: the real dialog module on a display of
# its own, 実行 pressed in the main window, then a mouse click on キャンセル while the conversion
# runs. The conversion must stop: the result file holds status 2 (no outcome), where a finished
# run would have written its vectors.
#
# usage: CancelUnderXvfb.sh DIALOGS_PROGRAM
set -u
program=$1
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing; ./dev installs it"; exit 77; }
done

folder=$(mktemp -d) || exit 1
xvfb=
host=
finish() {
    [ -n "$host" ] && kill "$host" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$folder"
}
trap finish EXIT
fail() {
    echo "FAILED: $*"
    [ -f "$folder/said" ] && cat "$folder/said"
    exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
within() {
    tenths=$1
    shift
    while [ "$tenths" -gt 0 ]; do
        "$@" && return 0
        sleep 0.1
        tenths=$((tenths - 1))
    done
    return 1
}

# The program's windows on the screen whose title is $1, newest last; fails when there is none.
# (xdotool's own --name does not match titles outside Latin-1.)
windows_named() {
    found=
    for window in $(xdotool search --onlyvisible --classname qmtrace 2>/dev/null | sort -n); do
        [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$1" ] && found="$found $window"
    done
    [ -n "$found" ] && printf '%s\n' $found
}

Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$folder/display" 2>"$folder/xvfb.log" &
xvfb=$!
within 100 test -s "$folder/display" || fail "Xvfb did not start"
DISPLAY=:$(cat "$folder/display")
export DISPLAY

# A sheet of 16000 x 12000 pixels at 400 dpi, long enough to convert that the click lands while
# it runs: 120 horizontal lines 3 pixels high across vertical lines every 800 pixels. The raster
# file holds the bytes per row, the rows and the resolution as little-endian int32, then the rows.
printf '\320\007\000\000\340\056\000\000\220\001\000\000' >"$folder/sheet.raw"
for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
    head -c 99 /dev/zero
    printf '\030'
done >"$folder/row"
head -c 2000 /dev/zero | tr '\000' '\377' >"$folder/ink"
i=0
while [ $i -lt 97 ]; do cat "$folder/row"; i=$((i + 1)); done >"$folder/band"
cat "$folder/ink" "$folder/ink" "$folder/ink" >>"$folder/band"
i=0
while [ $i -lt 120 ]; do cat "$folder/band"; i=$((i + 1)); done >>"$folder/sheet.raw"

"$program" "$folder/sheet.raw" "$folder/result.bin" "$folder/p.VPR" >"$folder/said" 2>&1 &
host=$!

# 実行 is the main window's default button: Return presses it.
within 300 windows_named 'ラスタ・ベクタ変換' >"$folder/main" || fail "no main window"
main=$(head -n 1 "$folder/main")
xdotool windowfocus "$main" key Return

within 300 windows_named 'ラスタ・ベクタ変換プログラム' >"$folder/progress" ||
    fail "no progress window"
progress=$(head -n 1 "$folder/progress")
# キャンセル sits in the bottom right corner of the progress window.
eval "$(xdotool getwindowgeometry --shell "$progress")"
xdotool mousemove $((X + WIDTH - 50)) $((Y + HEIGHT - 21)) click 1

# The cancelled run says so in a box of its own; OK closes it, then Escape closes the main window.
box_shown() {
    windows_named 'ラスタ・ベクタ変換' | grep -vx "$main" >"$folder/box" || ! kill -0 "$host"
}
within 600 box_shown && [ -s "$folder/box" ] || fail "the conversion was not cancelled (no message box)"
box=$(tail -n 1 "$folder/box")
xdotool windowfocus "$box" key Return
progress_gone() {
    ! windows_named 'ラスタ・ベクタ変換プログラム' >/dev/null
}
within 100 progress_gone || fail "the progress window stayed"
xdotool windowfocus "$main" key Escape
host_ended() {
    ! kill -0 "$host" 2>/dev/null
}
within 300 host_ended || fail "the main routine did not end"
host=

status=$(od -An -tu1 -N1 "$folder/result.bin" | tr -d ' ')
[ "$status" = 2 ] || fail "the result file holds status ${status:-none}, not 2"
echo "cancelled: status 2"
