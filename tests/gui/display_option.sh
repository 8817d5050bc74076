#!/usr/bin/env bash
# GTK's own options reach GTK on the window desktop: under a virtual X server the program is
# given the display and a window class on its command line, runs its script on the GTK desktop
# and ends with 0; nothing says an option was ignored.
#   display_option.sh KELVORA SCRIPT WORK_FOLDER
set -u
program="$1"; script="$2"; work="$3"
rm -rf "$work" && mkdir -p "$work/c"
cp "$script" "$work/run.script"
cd "$work"
KELVORA_DRIVES="C=$work/c" xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
  'exec "$0" --display="$DISPLAY" --class Kelvora --script run.script --transcript transcript.txt' \
  "$program" 2>stderr.txt
code=$?
fail() { echo "$1"; echo "--- transcript"; cat transcript.txt 2>/dev/null; echo "--- stderr"; cat stderr.txt; exit 1; }
[ "$code" = 0 ] || fail "exit code $code"
grep -q '^\[desktop\] gtk' transcript.txt || fail "not on the GTK desktop"
grep -q 'ignored by the headless desktop' transcript.txt && fail "an option was ignored"
[ -s kelvora_screen.png ] || fail "no screen image"
exit 0
