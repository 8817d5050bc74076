#!/usr/bin/env bash
# The program on the GTK desktop under a German locale, which writes decimal commas, made by
# the test itself so that the machine's own locales do not matter. Every file of the run must
# hold its numbers with decimal points, and the program must read its own files back.
#   comma_locale.sh KELVORA SCRIPT SURVEY WORK_FOLDER
set -u
program="$1"; script="$2"; survey="$3"; work="$4"
rm -rf "$work" && mkdir -p "$work/c"
cp "$script" "$work/run.script" && cp "$survey" "$work/exports_survey.dat"
cd "$work"
fail() { echo "$1"; echo "--- transcript"; cat transcript.txt 2>/dev/null; echo "--- stderr"; cat stderr.txt 2>/dev/null; exit 1; }
. "$(dirname "$0")/german_locale.sh"
export KELVORA_DRIVES="C=$work/c"

env $german xvfb-run -a -s '-screen 0 1280x1024x24' "$program" --script run.script --transcript transcript.txt 2>stderr.txt
code=$?
[ "$code" = 0 ] || fail "exit code $code"
grep -q '^\[desktop\] gtk' transcript.txt || fail "not on the GTK desktop"
for f in run.inv run.ivp run_model.xyz run_Iter2_Res_IP_Model.vtk run_Iter2_Res_IP_Model_Elec.vtk \
         run_iter2_data_misfit.txt; do
  [ -s "$f" ] || fail "missing file $f"
  grep -q '[0-9]\.[0-9]' "$f" || fail "$f holds no decimal point"
  # A number with a decimal comma stands alone between blanks ("0,0000"); the columns the
  # formats separate by commas have their blanks after the comma ("   2.0000,    0.0000"),
  # and a line of two whole numbers is the grid's size ("6,4").
  bad=$(grep -vxE '[0-9]+,[0-9]+' "$f" | tr -s ' \t' '\n\n' | grep -E -m 3 '^-?[0-9]+,[0-9]+$')
  [ -z "$bad" ] || fail "$f holds decimal commas: $bad"
done
# The typed damping factor was taken, saved and read back.
grep -A1 -x 'Initial damping factor' run.ivp | grep -qx '0.2500' || fail "the typed damping factor 0.25 was not taken"
grep -q 'Initial damping factor  0.25' transcript.txt || fail "the parameter file was not read back"
grep -q 'Number of iterations is ' transcript.txt || fail "the inverse-model file was not read back"
! grep -q 'Error in reading' transcript.txt || fail "a file of the run could not be read back"
grep -q 'Data saved in file' transcript.txt || fail "no misfit listing"
exit 0
