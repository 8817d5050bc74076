#!/usr/bin/env bash
# The demo as `make demo` runs it: it succeeds, its transcript shows the inversion's progress
# between the command and its completion, its first picture is taken once the read has
# written its whole data summary, and its saved screen image shows the drawn model.
set -u
run_demo="$1"; program="$2"; checker="$3"; work="$4"
output="$("$run_demo" "$program" "$work" 2>&1)" || { echo "$output"; exit 1; }
failed=0
progress=$(awk '/\[menu\] Data set inversion/{on=1} /Inversion completed/{on=0} on && /^\[progress\] /' \
  "$work/transcript.txt" | wc -l)
[ "$progress" -ge 3 ] || { echo "only $progress progress lines during the inversion"; failed=1; }
summary_end=$(grep -n '^\[text\] Disk space needed for temporary files' "$work/transcript.txt" | head -1 | cut -d: -f1)
first_picture=$(grep -n '^\[script\] line [0-9]*: save-screen demo_window.png' "$work/transcript.txt" | cut -d: -f1)
[ -n "$summary_end" ] && [ -n "$first_picture" ] && [ "$first_picture" -gt "$summary_end" ] ||
  { echo "demo_window.png was saved (line ${first_picture:-none}) before the data summary ended (line ${summary_end:-none})"; failed=1; }
"$checker" "$work/demo_screen.png" 1920 1016 model || failed=1
"$checker" "$work/demo_model.png" 1920 1016 legend || failed=1
[ $failed -eq 0 ] || echo "$output"
exit $failed
