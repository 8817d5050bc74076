#!/usr/bin/env bash
# The program on the GTK desktop under a bare X server of the given size, where no window
# manager acts on the request to maximise: the main window must still take the whole work
# area. Checks the client size the configuration box reports and the saved window image.
#   maximised_window.sh KELVORA PNG_CHECK WIDTH HEIGHT WORK_FOLDER SCRIPT
set -u
program="$1"; checker="$2"; width="$3"; height="$4"; work="$5"; script="$6"
rm -rf "$work" && mkdir -p "$work/c"
cp "$script" "$work/run.script"
cd "$work"
KELVORA_DRIVES="C=$work/c" xvfb-run -a -s "-screen 0 ${width}x${height}x24" \
  "$program" --script run.script --transcript transcript.txt 2>stderr.txt
code=$?
fail() { echo "$1"; echo "--- transcript"; cat transcript.txt; echo "--- stderr"; cat stderr.txt; exit 1; }
[ "$code" = 0 ] || fail "exit code $code"
grep -q '^\[desktop\] gtk' transcript.txt || fail "not on the GTK desktop"
size=$(grep -o 'Monitor screen window is [0-9]* by [0-9]*' transcript.txt | head -1)
[ -n "$size" ] || fail "no configuration box"
set -- $size
client_width="$5"; client_height="$7"
# The whole width; the height less the menu bar, which depends on the theme's font.
[ "$client_width" = "$width" ] || fail "client width $client_width on a screen $width wide"
[ "$client_height" -le "$height" ] && [ "$client_height" -ge $((height - 60)) ] ||
  fail "client height $client_height on a screen $height high"
"$checker" window.png "$client_width" "$client_height" || fail "window image"
exit 0
