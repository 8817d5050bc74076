#!/usr/bin/env bash
# What a scripted run's exit code says, a row per case: the code, and the file the run must or
# must not have written. Refusals that end a command (a layer layout refused after a read or
# after the layer-depth dialog, a value refused and left so, in a main-window dialog and in the
# model-grid window) give 4, the same refusals corrected or cancelled in their dialog 0; a script
# that is a folder or that the transcript would overwrite gives 2 and leaves the script as it
# was; an answer no box can take gives 3; comments after a line, quoted names and quotes inside
# a word are taken as the README says, a NUL byte in a line gives 2; GTK's own options are
# ignored, with a word, by the headless desktop.
# Last, the README's script block runs as it stands and does what its comments say.
#   script_outcomes.sh KELVORA DATA_FOLDER README WORK_FOLDER
set -u
program="$1"; data="$2"; readme="$3"; work="$4"
rm -rf "$work" && mkdir -p "$work"
export OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1 OMP_NUM_THREADS=2
failed=0

# A survey on a grid of N x N lines from the grid-window survey, its electrodes and data spread
# by FACTOR: spread 8 on 120 lines, the read lays out too many model cells for any layer count.
grid_survey() { # FACTOR N OUT
  python3 - "$data/grid_window.dat" "$@" <<'PY'
import re, sys
src = open(sys.argv[1]).read().split('\n')
k, n, out = float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
lines = [src[0], f'{n},{n}', 'Nonuniform Grid', 'X-location of grid lines'] + [str(i) for i in range(n)]
lines += ['Y-location of grid lines'] + [str(i) for i in range(n)]
for line in src[src.index('Y-location of grid lines') + 12:]:
    if re.match(r'^\d+ [\d.]+,[\d.]+,', line):      # an electrode: number x,y,z,depth
        number, rest = line.split(' ', 1)
        v = rest.split(',')
        v[0], v[1] = str(float(v[0]) * k), str(float(v[1]) * k)
        line = number + ' ' + ','.join(v)
    elif len(line.split()) == 14:                    # a data point: 4 electrodes x y z, value
        v = line.split()
        for j in range(4):
            v[1 + 3 * j], v[2 + 3 * j] = str(float(v[1 + 3 * j]) * k), str(float(v[2 + 3 * j]) * k)
        line = ' '.join(v)
    lines.append(line)
open(out, 'w').write('\n'.join(lines))
PY
}

# The iterations an .ivp file holds.
iterations_in() { awk 'found { print; exit } /^Number of iterations$/ { found = 1 }' "$1"; }

# row NAME WANT_CODE FILE_CHECK [PROGRAM OPTIONS ...] with the script on standard input, in
# its own folder with small.dat and big_grid.dat (and, when `link` is set, a link of that name
# to the script); the options are "--script run.script" when none are given.
# FILE_CHECK: "-" none; "FILE" written; "!FILE" not written; "FILE=N" an .ivp with N iterations;
# "same" the script unchanged by the run.
row() {
  local name="$1" want="$2" file="$3"; shift 3
  local dir="$work/$name"
  mkdir -p "$dir/c" && cp "$data/grid_window.dat" "$dir/small.dat" && cat > "$dir/run.script"
  cp "$dir/run.script" "$dir/original.script"
  ln -sf "$work/big_grid.dat" "$dir/big_grid.dat"
  [ -n "${link:-}" ] && ln -sf run.script "$dir/$link"
  local options=("$@")
  [ $# -gt 0 ] || options=(--script run.script)
  ( cd "$dir" && KELVORA_DRIVES="C=$dir/c" XDG_CACHE_HOME="$dir/cache" \
      "$program" --headless "${options[@]}" >stdout.txt 2>stderr.txt )
  local code=$? bad=0
  [ "$code" = "$want" ] || { echo "$name: exit code $code, expected $want"; bad=1; }
  case "$file" in
    -) ;;
    same) cmp -s "$dir/run.script" "$dir/original.script" || { echo "$name: the script was changed"; bad=1; } ;;
    !*) [ ! -e "$dir/${file#!}" ] || { echo "$name: ${file#!} was written"; bad=1; } ;;
    *=*) local got; got=$(iterations_in "$dir/${file%%=*}" 2>/dev/null)
         [ "$got" = "${file#*=}" ] || { echo "$name: ${file%%=*} holds ${got:-no} iterations, expected ${file#*=}"; bad=1; } ;;
    *) [ -e "$dir/$file" ] || { echo "$name: $file was not written"; bad=1; } ;;
  esac
  if [ $bad -ne 0 ]; then
    failed=1
    echo "--- $name stderr"; grep -v '^\[progress\]' "$dir/stderr.txt" | tail -40
  fi
}

# The transcript of a row holds a line.
says() {
  grep -qF -- "$2" "$work/$1/stderr.txt" || { echo "$1: the transcript lacks: $2"; failed=1; }
}

grid_survey 8 120 "$work/big_grid.dat"
grid_survey 1 120 "$work/wide.dat"

# ---- layer layouts refused: 4 ----
row read_refused_layout 4 '!run.ivp' <<'S'
menu Read data file
file big_grid.dat
S
says read_refused_layout "[box] Model Error: Too many model parameters"
says read_refused_layout "[failed] Read data file"

depths=$(for i in $(seq 0 19); do echo "set $((6800 + i)) $((i + 1))"; done)
row layer_depths_refused_layout 4 - <<S
menu Read data file
file $work/wide.dat
menu &Set depths of layers
$depths
press 6170
S
says layer_depths_refused_layout "[failed] Set depths of layers"

# ---- a value refused in a dialog: 4 when left so, 0 when typed again or cancelled ----
# The iterations typed as a word and refused; then what follows in the dialog; then the
# settings saved.
refused_iterations() { # LINES IN THE DIALOG AFTER THE REFUSAL
  printf 'menu Read data file\nfile small.dat\nmenu Set number of iterations and convergence limit\n'
  printf 'set 6281 six\npress OK\nbox Ok\n%s' "$1"
  printf 'menu Save inversion parameters\nfile run.ivp\n'
}
row dialog_refused 4 'run.ivp=5' < <(refused_iterations "")
row dialog_refused_cancelled 0 'run.ivp=5' < <(refused_iterations $'press Cancel\n')
says dialog_refused_cancelled "[dialog] Number of iterations and convergence settings ended with 0"
row dialog_corrected 0 'run.ivp=7' < <(refused_iterations $'set 6281 7\npress OK\n')
grid_level='menu Read data file
file small.dat
menu &Display model grid
wait
window-menu &Select grid level to display
set 7172 six
press OK
box Ok'
row grid_window_refused 4 level.png <<S
$grid_level
save-window level.png
window-menu E&xit from this option
S
says grid_window_refused "[failed] Select grid level to display"
row grid_window_corrected 0 level.png <<S
$grid_level
set 7172 2
press OK
save-window level.png
window-menu E&xit from this option
S

# ---- scripts the program cannot take: 2, nothing written ----
mkdir -p "$work/folder.script"
row script_is_a_folder 2 '!transcript.txt' --script "$work/folder.script" --transcript transcript.txt </dev/null
says script_is_a_folder "is a folder, not a file"
read_small=$'menu Read data file\nfile small.dat\n'
row transcript_is_the_script 2 same --script run.script --transcript run.script <<<"$read_small"
link=link.txt row transcript_is_the_script_by_a_link 2 same --transcript link.txt --script run.script <<<"$read_small"
says transcript_is_the_script "is the script run.script: it would be written over"

# ---- an answer no box takes: 3 ----
row box_answer_taken_by_none 3 - <<'S'
menu Read data file
file small.dat
box Yes
S
says box_answer_taken_by_none "[script] failed: line 3: the box shown has no Yes button"

# ---- comments after a line and quoted names, as the README writes them: 0 ----
row trailing_comments 0 'run.ivp=3' <<'S'
menu &Read data file     # a menu command by its text
file small.dat   # the survey
box Ok # the box "Reading of file ... completed"
menu Set number of iterations and convergence limit	# a tab before the comment
set 6281 3               # the iterations
press OK                 # take them
wait # nothing runs
menu Save inversion parameters # the settings
file run.ivp   # the settings file
S
row quoted_name 0 'run #2.ivp' <<'S'
menu Read data file
file "small.dat"
menu "Save inversion parameters"   # a quoted menu text
file "run #2.ivp"   # a name holding " #"
S
# A quote inside a word is part of the name, and the comment after it is one; a NUL byte in a
# line refuses the script before it runs.
row quote_inside_a_word 0 'p"8.ivp' <<'S'
menu Read data file
file small.dat
menu Save inversion parameters
file p"8.ivp   # a note
S
row nul_in_a_line 2 '!p13' < <(printf 'menu Read data file\nfile small.dat\nmenu Save inversion parameters\nfile p13\0.ivp\n')
says nul_in_a_line "[script] line 4: holds a control character (byte 0x00 at column 9), which no line takes"

# ---- GTK's own options on the headless desktop: ignored with a word ----
row window_options_headless 0 - --display=:1 --class Kelvora --g-fatal-warnings --script run.script <<<"$read_small"
says window_options_headless "[desktop] --display=:1: an option of the window desktop (GTK), ignored by the headless desktop"
says window_options_headless "[desktop] --class Kelvora: an option of the window desktop (GTK)"

# ---- the README's script block, as it stands ----
readme_dir="$work/readme_block"
mkdir -p "$readme_dir/c" && cp "$data/exports_survey.dat" "$readme_dir/survey.dat"
awk '/^A script that reads a survey, inverts it/ { want = 1 } want && /^    / { sub(/^    /, ""); print; next }
     want && printed && !/^    / && NF { exit } want && /^    / { printed = 1 }' "$readme" > "$readme_dir/run.script"
[ -s "$readme_dir/run.script" ] || { echo "readme_block: no script block found in the README"; failed=1; }
( cd "$readme_dir" && KELVORA_DRIVES="C=$readme_dir/c" XDG_CACHE_HOME="$readme_dir/cache" \
    "$program" --headless --script run.script >stdout.txt 2>stderr.txt )
code=$?
[ "$code" = 0 ] || { echo "readme_block: exit code $code, expected 0"; failed=1; }
for f in survey.inv survey_model.xyz screen.png; do
  [ -s "$readme_dir/$f" ] || { echo "readme_block: $f was not written"; failed=1; }
done
for line in "[chooser] Input data File -> $readme_dir/survey.dat" "[box] File Read: Reading of file" \
            "[script] line 6: press OK" "[box] Message: Inversion completed"; do
  grep -qF -- "$line" "$readme_dir/stderr.txt" || { echo "readme_block: the transcript lacks: $line"; failed=1; }
done
# The inversion ran the two iterations the dialog was given, and "see" passed at the end of the
# second one: after its line, not at the progress strip's "CG Iteration 2" of the first.
grep -q "^\[progress\] Iteration 3 " "$readme_dir/stderr.txt" && { echo "readme_block: a third iteration ran"; failed=1; }
see_at=$(grep -n "^\[script\] line 9: see Iteration 2  RMS error" "$readme_dir/stderr.txt" | cut -d: -f1)
end_at=$(grep -n "^\[progress\] Iteration 2  RMS error" "$readme_dir/stderr.txt" | head -n 1 | cut -d: -f1)
[ -n "$see_at" ] && [ -n "$end_at" ] && [ "$see_at" -gt "$end_at" ] ||
  { echo "readme_block: see did not wait for the end of iteration 2 (lines ${see_at:-none} and ${end_at:-none})"; failed=1; }
[ $failed -ne 0 ] && { echo "--- readme_block script"; cat "$readme_dir/run.script"; echo "--- transcript"; grep -v '^\[progress\]' "$readme_dir/stderr.txt" | tail -30; }
exit $failed
