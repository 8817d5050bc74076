#!/usr/bin/env bash
# The program under a limit on its address space (ulimit -v) at three sizes: too small for
# its two data sets, half of what its start-up arrays take, and between what reading the demo
# survey and inverting it take. Each time it must say why in its own
# words, end with a non-zero code, not crash and not hang.
#   memory_limits.sh KELVORA SURVEY WORK_FOLDER
set -u
program="$1"; survey="$2"; work="$3"
rm -rf "$work" && mkdir -p "$work"
cp "$survey" "$work/survey.dat"
cd "$work"
printf '%s\n' "menu Read data file" "file survey.dat" "menu Exit" > read.script
printf '%s\n' "menu Read data file" "file survey.dat" "menu Data set inversion" "file run.inv" "wait" \
  "menu Exit" > run.script
# Two threads: the room the program leaves the libraries under a limit grows with them.
export OMP_NUM_THREADS=2 XDG_CACHE_HOME="$work/cache"
failed=0

# Runs the program on SCRIPT under a limit of KB kilobytes (a huge one still counts as a
# limit); leaves its code in $code and its peak address space in kilobytes in $peak.
run() {
  local kb="$1" script="$2" name="$3" v
  peak=0
  rm -rf "$work/c_$name" && mkdir -p "$work/c_$name"
  ( ulimit -v "$kb" && KELVORA_DRIVES="C=$work/c_$name" exec timeout -s KILL 240 "$program" --headless \
      --script "$script" --transcript "$name.txt" >/dev/null 2>"$name.err" ) &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    v=$(pgrep -P "$pid" -x "$(basename "$program")" | head -n 1)
    [ -n "$v" ] && v=$(awk '/^VmPeak/ {print $2}' "/proc/$v/status" 2>/dev/null)
    [ -n "$v" ] && peak=$v
    sleep 0.05
  done
  wait "$pid"
  code=$?
}

# Every limited run: a box of its own words, a code that is not 0, and neither a signal (a
# crash, or the kill after the time-out: a hang) nor the OpenMP runtime's own end.
check() {
  local name="$1" want="$2"
  if [ "$code" = 0 ] || [ "$code" -ge 124 ]; then echo "$name: exit code $code"; failed=1; fi
  grep -qi '^\[box\] [^:]*error' "$name.txt" || { echo "$name: no error box"; failed=1; }
  grep -q -- "$want" "$name.txt" || { echo "$name: transcript lacks '$want'"; failed=1; }
  grep -q 'libgomp\|OpenBLAS' "$name.err" && { echo "$name: a library ended the program"; failed=1; }
  [ $failed = 0 ] || { echo "--- $name"; cat "$name.txt" "$name.err"; }
}

run 1000000000 read.script measure_read
[ "$code" = 0 ] || { echo "the read alone ended with $code"; exit 1; }
read_peak=$peak
run 1000000000 run.script measure_run
[ "$code" = 0 ] || { echo "the inversion alone ended with $code"; exit 1; }
run_peak=$peak
echo "peak address space: start-up and read $read_peak kB, inversion $run_peak kB"

run 300000 run.script tiny
check tiny "cannot run and ends now"
[ "$code" = 5 ] || { echo "tiny: exit code $code, expected 5"; failed=1; }

run $((read_peak / 2)) run.script half
check half "during the start-up allocation"
[ "$code" = 5 ] || { echo "half: exit code $code, expected 5"; failed=1; }

# A quarter of the inversion's growth over the read short of its peak with the room the
# libraries get: the start-up and the read pass, the mesh or the forward model do not.
room=$(( (512 + 16 * OMP_NUM_THREADS) * 1024 ))
run $((run_peak + room - (run_peak - read_peak) / 4)) run.script forward
check forward "Program and System Configuration"
exit $failed
