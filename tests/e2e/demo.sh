#!/usr/bin/env bash
# The demo as `make demo` runs it: it succeeds, its transcript shows the inversion's progress
# between the command and its completion, and its saved screen image shows the drawn model.
set -u
run_demo="$1"; program="$2"; checker="$3"; work="$4"
output="$("$run_demo" "$program" "$work" 2>&1)" || { echo "$output"; exit 1; }
failed=0
progress=$(awk '/\[menu\] Data set inversion/{on=1} /Inversion completed/{on=0} on && /^\[progress\] /' \
  "$work/transcript.txt" | wc -l)
[ "$progress" -ge 3 ] || { echo "only $progress progress lines during the inversion"; failed=1; }
"$checker" "$work/demo_screen.png" 1920 1016 model || failed=1
"$checker" "$work/demo_model.png" 1920 1016 legend || failed=1
[ $failed -eq 0 ] || echo "$output"
exit $failed
