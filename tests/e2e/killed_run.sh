#!/usr/bin/env bash
# The program inverting a small survey headless: while it runs it goes by its own name
# (also after it has started itself again with its OpenMP wait policy), so ps, top and
# pgrep find it; killed during the inversion it leaves its work file beside the chosen one,
# and the next run of that name removes the leftover and leaves nothing behind.
#
# The inverse model the run publishes after its first iteration reads in a second program
# while the run is in its next iteration, and again once the run was killed: a file of that
# many iterations without its summary, no damage said, its model drawn and exported; the
# L-curve refuses it, having no values. The L-curve of the next run's whole file is made.
#   killed_run.sh KELVORA SURVEY PNG_CHECK WORK_FOLDER
set -u
program="$1"; survey="$2"; png_check="$3"; work="$4"
rm -rf "$work" && mkdir -p "$work/c"
cp "$survey" "$work/survey.dat"
cd "$work"
printf '%s\n' "menu Read data file" "file survey.dat" "menu Data set inversion" "file run.inv" "wait" \
  "menu Exit" > run.script
export KELVORA_DRIVES="C=$work/c" XDG_CACHE_HOME="$work/cache" OPENBLAS_NUM_THREADS=1
unset OMP_WAIT_POLICY GOMP_SPINCOUNT
printf '%s\n' "menu Read file with inverse model" "file run.inv" "menu Display model" "press OK" "press OK" \
  "save-screen live.png" \
  "menu Save model in XYZ format" "set 7274 1" "press OK" "file live_model.xyz" > read.script
printf '%s\n' "menu Read file with inverse model" "file run.inv" "menu Calculate L-curve numerical" > lcurve.script
name=$(basename "$program")
fail() {
  echo "$1"
  # The run held or still going would keep the test waiting.
  [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null
  for f in first.txt live.txt killed.txt second.txt whole.txt; do echo "--- $f"; cat "$f" 2>/dev/null; done
  exit 1
}
# A read of the published file by a second program: reads, no damage said, no summary.
read_published() {
  rm -f live_model.xyz live.png
  "$program" --headless --script read.script --transcript "$1" 2>/dev/null
  code=$?
  [ "$code" = 0 ] || fail "reading the published file ($1) ended with $code"
  grep -q 'Reading of file .*run.inv completed' "$1" || fail "the published file did not read ($1)"
  grep -q 'File format error' "$1" && fail "the published file was said to be damaged ($1)"
  grep -q 'it holds no summary sections' "$1" || fail "the published file was not read as one without its summary ($1)"
  "$png_check" live.png 0 0 model || fail "the published file's model was not drawn ($1)"
  grep -q '^/Results for iteration 1' live_model.xyz || fail "the published file's model was not exported ($1)"
  blocks=$(sed -n 's|^/Number of blocks is ||p' live_model.xyz)
  [ "$(grep -c '^ *[-0-9]' live_model.xyz)" = "$blocks" ] || fail "the export lacks blocks ($1)"
}

# The run's work file: run.inv.partial.kelvora- with the process and random digits.
work_file() { ls run.inv.partial.kelvora-* 2>/dev/null | head -n 1; }
"$program" --headless --script run.script --transcript first.txt 2>/dev/null &
pid=$!
for _ in $(seq 1 1200); do
  [ -s "$(work_file)" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$(work_file)" ] || { kill -9 "$pid" 2>/dev/null; fail "the inversion wrote no header into its work file"; }
grep -qz '^OMP_WAIT_POLICY=passive$' "/proc/$pid/environ" || { kill -9 "$pid"; fail "the program did not start itself again"; }
comm=$(cat "/proc/$pid/comm")
[ "$comm" = "$name" ] || { kill -9 "$pid"; fail "the process is named '$comm', not '$name'"; }
pgrep -x "$name" | grep -qx "$pid" || { kill -9 "$pid"; fail "pgrep -x $name does not find the program"; }
# The first iteration published, the run is held where it is (in its next iteration) while
# another program reads the file.
for _ in $(seq 1 3000); do
  grep -q '^MODEL iteration 1$' run.inv 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -STOP "$pid" 2>/dev/null || fail "the run ended before it published an iteration"
grep -q '^MODEL iteration 1$' run.inv || { kill -9 "$pid"; fail "the run published no iteration"; }
grep -q 'Topography removal parameters' run.inv && { kill -9 "$pid"; fail "the run had ended (the test saw nothing)"; }
read_published live.txt
kill -9 "$pid"
wait "$pid" 2>/dev/null
[ -e "$(work_file)" ] || fail "the killed run left no work file (the test saw nothing)"
cp live_model.xyz live_model_first.xyz
read_published killed.txt
cmp -s live_model.xyz live_model_first.xyz || fail "the killed run's file exports another model than the live one"
"$program" --headless --script lcurve.script --transcript killed_lcurve.txt 2>/dev/null
code=$?
[ "$code" = 4 ] || fail "the L-curve of the killed run's file ended with $code, not 4"
grep -q 'Error in calculating numerical curvature.\\nNumber of points is 0' killed_lcurve.txt ||
  { cat killed_lcurve.txt; fail "the L-curve of the killed run's file was not refused"; }
ls run_*LCurve_num.txt >/dev/null 2>&1 && fail "the refused L-curve wrote a file"

"$program" --headless --script run.script --transcript second.txt 2>/dev/null
code=$?
[ "$code" = 0 ] || fail "the second run ended with $code"
grep -q 'Inversion completed' second.txt || fail "the second run did not complete"
left=$(ls run.inv.partial* 2>/dev/null)
[ -z "$left" ] || fail "left beside the inverse model: $left"
[ -s run.inv ] || fail "no inverse model"
"$program" --headless --script lcurve.script --transcript whole.txt 2>/dev/null
code=$?
[ "$code" = 0 ] || fail "the L-curve of the whole file ended with $code"
grep -q 'L curve output file : ' whole.txt || fail "the L-curve of the whole file was not made"
[ -s run_ResIP_LCurve_num.txt ] || fail "the L-curve of the whole file wrote no file"
exit 0
