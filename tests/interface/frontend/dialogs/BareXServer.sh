#!/bin/sh
# An X server without clients resets itself when its last client leaves, and a connection made
# during the reset fails. Opening the dialogs on such a server must not end the host, however
# the check of the display and Qt's own connection fall: every one of many openings succeeds.
#
# usage: BareXServer.sh OPEN_DIALOG_MODULE_PROGRAM DIALOG_MODULE
set -u
program=$1
module=$2
command -v Xvfb >/dev/null || { echo "Xvfb is missing; ./dev installs it"; exit 77; }
folder=$(mktemp -d) || exit 1
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$folder"' EXIT

Xvfb -displayfd 3 -screen 0 640x480x24 3>"$folder/display" 2>"$folder/xvfb.log" &
xvfb=$!
tenths=100
while [ ! -s "$folder/display" ] && [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
done
[ -s "$folder/display" ] || { echo "FAILED: Xvfb did not start"; exit 1; }
DISPLAY=:$(cat "$folder/display")
export DISPLAY

i=0
while [ $i -lt 30 ]; do
    said=$("$program" "$module" 2>"$folder/errors")
    code=$?
    if [ "$code" != 0 ] || [ "$said" != open ]; then
        echo "FAILED: opening $((i + 1)): exit $code, $said"
        cat "$folder/errors"
        exit 1
    fi
    i=$((i + 1))
done
echo "30 openings on a bare X server"
