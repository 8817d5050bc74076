#!/usr/bin/env bash
# A survey inverted after other surveys in one session gives what it gives alone: the demo
# survey inverted in a fresh program, and again after a time-lapse survey was read and
# inverted, give the same inverse-model file but for the times taken. A time-lapse run sets
# its own solver settings, which must not reach the next survey's run.
#   survey_after_others.sh KELVORA EXAMPLES WORK_FOLDER
set -u
program="$1"; examples="$2"; work="$3"
rm -rf "$work" && mkdir -p "$work/c"
export XDG_CACHE_HOME="$work/cache" OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1
. "$(dirname "$0")/own_program_folder.sh"
own_program_folder "$work" || { echo "cannot place the program in $work/program"; exit 1; }
cp "$examples/demo_survey.dat" "$examples/time_lapse_survey.dat" "$work/"
failed=0

invert() { # invert SURVEY ITERATIONS INV: the script lines of one read and inversion
  printf 'menu Read data file\nfile %s\nwait\nmenu Set number of iterations and convergence limit\n' "$1"
  printf 'set 6281 %s\npress OK\nmenu Data set inversion\nfile %s\nwait\n' "$2" "$3"
}
{ invert demo_survey.dat 2 alone.inv; echo "menu Exit"; } > "$work/alone.script"
{ invert time_lapse_survey.dat 1 series.inv; invert demo_survey.dat 2 after.inv; echo "menu Exit"; } \
  > "$work/after.script"
for run in alone after; do
  ( cd "$work" && KELVORA_DRIVES="C=$work/c" "$program" --headless --script "$run.script" \
      --transcript "$run.txt" 2>"$run.stderr" )
  code=$?
  [ "$code" = 0 ] || { echo "the $run run ended with exit code $code"; failed=1; }
  [ -s "$work/$run.inv" ] || { echo "$run.inv was not written"; failed=1; }
done
# The times taken are the only lines that may differ.
untimed() { grep -v -i 'time' "$1"; }
if ! diff <(untimed "$work/alone.inv") <(untimed "$work/after.inv") > "$work/differ.txt"; then
  echo "the demo inverted after the time-lapse survey differs from the demo alone:"
  head -20 "$work/differ.txt"
  failed=1
fi
exit $failed
