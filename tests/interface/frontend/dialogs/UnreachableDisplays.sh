#!/bin/sh
# A display that is named but cannot be reached must not end the host, nor one that shows nothing
# leave it waiting: each of these settings lets the call say why on standard error and leave
# status 2 in the result file, as a host without any display gets.
#
# usage: UnreachableDisplays.sh DIALOGS_PROGRAM IMAGE
set -u
program=$1
image=$2
folder=$(mktemp -d) || exit 1
trap 'rm -rf "$folder"' EXIT
failed=0

for setting in DISPLAY=:99 DISPLAY=localhost:55 WAYLAND_DISPLAY=wayland-nothere \
    QT_QPA_PLATFORM=bogus QT_QPA_PLATFORM=eglfs QT_QPA_PLATFORM='bogus;xcb' \
    'QT_QPA_PLATFORM=linuxfb:fb=/dev/nothere' QT_QPA_PLATFORM=offscreen; do
    rm -f "$folder/result.bin"
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$setting" timeout 60 \
        "$program" "$image" "$folder/result.bin" "$folder/p.VPR" >"$folder/said" 2>&1
    code=$?
    status=$(od -An -tu1 -N1 "$folder/result.bin" 2>/dev/null | tr -d ' ')
    if [ "$code" != 0 ] || [ "$status" != 2 ] ||
        ! grep -q 'the dialogs cannot be shown' "$folder/said"; then
        echo "FAILED: $setting: exit $code, status ${status:-none}"
        cat "$folder/said"
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "every unreachable display: status 2"
exit "$failed"
