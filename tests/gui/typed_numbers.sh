#!/usr/bin/env bash
# Typed and written numbers on the GTK desktop under a German locale (decimal commas): every
# refusal names its field, every limit is said, and only the numbers taken reach the settings.
#   typed_numbers.sh KELVORA SCRIPT WORK_FOLDER
set -u
program="$1"; script="$2"; work="$3"
rm -rf "$work" && mkdir -p "$work/c"
cp "$script" "$work/run.script"
cd "$work"
fail() { echo "$1"; echo "--- transcript"; cat transcript.txt 2>/dev/null; echo "--- stderr"; cat stderr.txt 2>/dev/null; exit 1; }
. "$(dirname "$0")/german_locale.sh"
export KELVORA_DRIVES="C=$work/c"
printf 'Inversion settings\nInitial damping factor\n0,15\n' > typed.ivp
printf 'Inversion settings\r\nNumber of iterations\r\n45\r\n' > limited.ivp

# The refusals are failures of what was asked, so the run's exit code is not looked at here.
env $german xvfb-run -a -s '-screen 0 1280x1024x24' "$program" --script run.script --transcript transcript.txt 2>stderr.txt
grep -q '^\[desktop\] gtk' transcript.txt || fail "not on the GTK desktop"
! grep -q 'script.*fail' transcript.txt || fail "the script failed"
has() { grep -qF -- "$1" transcript.txt || fail "the transcript does not say: $1"; }
has '[box] Error Message: The value typed for "Initial Damping Factor" has a decimal comma:'
has 'Numbers are typed with a decimal point, as 0.25. The setting keeps its value; type the number again or press Cancel.'
has 'The value typed for "Initial Damping Factor" is not a number:'
has '0.3x'
has '[box] Message: A value was outside its range and was limited:'
has 'X filter weight: -2147483648 is below 0; 0 is used.'
has 'The value typed for "Number of iterations set (1 to 10)" is not a whole number:'
has '[box] Error in ivp file format: Error in format of file with inversion settings.'
has 'The value of "Initial damping factor" at line 3 has a decimal comma; the numbers of the file are written with a decimal point:'
has 'Number of iterations: 45 in the file is outside 1 to 30; 30 is used.'
has '1 value was outside its range and was limited; the report line says which.'
[ -s saved.ivp ] || fail "no parameter file saved"
value() { grep -A1 -x "$1" saved.ivp | tail -1; }
[ "$(value 'Initial damping factor')" = 0.2500 ] || fail "damping factor saved as $(value 'Initial damping factor')"
[ "$(value 'X horizontal flatness filter weight')" = 0.0000 ] || fail "x weight saved as $(value 'X horizontal flatness filter weight')"
[ "$(value 'Number of iterations')" = 30 ] || fail "iterations saved as $(value 'Number of iterations')"
! grep -qE '^-?[0-9]+,[0-9]+$' saved.ivp || fail "saved.ivp holds decimal commas"
exit 0
