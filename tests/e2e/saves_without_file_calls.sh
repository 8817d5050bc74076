#!/usr/bin/env bash
# The program saves and inverts on file systems that lack some of the calls new files are made
# with (files of no name, renames that refuse to replace, links), as FUSE mounts and shared
# folders of virtual machines do: a preloaded library takes them away. Under every choice of
# them one scripted run writes a derived data file, the parameter file, the inverse model of
# an inversion, the screen image and, at its exit, the settings file: it ends with 0, each file
# is whole, nothing is left beside them, and the refused calls are those the roads meet. A run
# killed on the way to its work file, or during its inversion, leaves nothing the next run of
# that name keeps. Saves of the parameter file and the screen image killed while they write,
# and an inversion killed, with every call, without links and with the locks of NFS: the
# next whole run leaves nothing beside the files it saves.
#   saves_without_file_calls.sh KELVORA PRELOAD DEMO_SURVEY DATA_FOLDER PNG_CHECK WORK_FOLDER
set -u
program="$1"; preload="$2"; survey="$3"; data="$4"; png_check="$5"; work="$6"
rm -rf "$work" && mkdir -p "$work"
failed=0
export XDG_CACHE_HOME="$work/cache" OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1 OMP_NUM_THREADS=2
unset OMP_WAIT_POLICY GOMP_SPINCOUNT KELVORA_MISSING_CALLS KELVORA_KILL_AT KELVORA_LOCK_RULE KELVORA_WRITE_DELAY_US
. "$(dirname "$0")/kill_in_write.sh"
. "$(dirname "$0")/own_program_folder.sh"
own_program_folder "$work" || exit 1

# One iteration keeps the inversions short.
printf '%s\n' "menu Read data file" "file no_electrodes.dat" "menu Read data file" "file survey.dat" \
  "menu Read inversion parameters" "file one_iteration.ivp" "menu Save inversion parameters" "file run.ivp" \
  "menu Data set inversion" "file run.inv" "wait" \
  "menu Read file with inverse model" "file run.inv" "menu Display model" "press OK" "press OK" \
  "menu Save screen image" "file run.png" "menu Exit" > "$work/saves.script"
printf '%s\n' "menu Read data file" "file survey.dat" "menu Read inversion parameters" "file one_iteration.ivp" \
  "menu Data set inversion" "file run.inv" "wait" "menu Exit" > "$work/inversion.script"
printf '%s\n' "menu Read data file" "file survey.dat" "menu Read inversion parameters" "file one_iteration.ivp" \
  "menu Save inversion parameters" "file run.ivp" "menu Exit" > "$work/parameters.script"
printf '%s\n' "menu Read file with inverse model" "file ip_model.inv" "menu Display model" "press OK" "press OK" \
  "menu Save screen image" "file run.png" "menu Exit" > "$work/image.script"

# A fresh run folder (always of one name, so the settings file, which names it, is the same
# in every case), with its drive and the scripts (whose file names are taken in their folder).
fresh_run() {
  run="$work/run"
  rm -rf "$run" && mkdir -p "$run/c"
  cp "$survey" "$run/survey.dat"
  cp "$data/no_electrodes.dat" "$data/one_iteration.ivp" "$data/ip_model.inv" "$run/"
  cp "$work/saves.script" "$work/inversion.script" "$work/parameters.script" "$work/image.script" "$run/"
}

# Runs SCRIPT in the run folder with the calls MISSING taken away, and the environment's
# further words; the calls refused go to refused.log.
run_program() {
  local script=$1 missing=$2
  shift 2
  (cd "$run" && env KELVORA_DRIVES="C=$run/c" LD_PRELOAD="$preload" KELVORA_MISSING_CALLS="$missing" \
    KELVORA_MISSING_LOG="$run/refused.log" "$@" \
    "$program" --headless --script "$script" --transcript transcript.txt 2>/dev/null)
}

# The files the program wrote, and what must not be left: its work files and their hidden names.
settings_file() { find "$run/c" -name tellumap.ini -print -quit; }
leftovers() { (cd "$run" && find . \( -name '*.partial*' -o -name '.*.new*' \) -print | sort); }

# The calls refused, as one word list.
refused_calls() { [ -f "$run/refused.log" ] && sort -u "$run/refused.log" | tr '\n' ' ' | sed 's/ $//'; }

# The run with every call there: what the others must write the same.
fresh_run
run_program saves.script ""
code=$?
[ "$code" = 0 ] || { echo "with every call: exit $code"; cat "$run/transcript.txt"; exit 1; }
mkdir -p "$work/whole"
cp "$run/run.ivp" "$run/no_electrodes_new.dat" "$(settings_file)" "$work/whole/"

# calls taken away | calls refused on the way (sorted)
# The roads: a file of no name linked in; else one held under a hidden name and renamed
# without replacing, or linked; else created under its own name and locked at once.
cases="
tmpfile|tmpfile
renameat2|
link|link
tmpfile renameat2|renameat2 tmpfile
tmpfile link|tmpfile
renameat2 link|link renameat2
tmpfile renameat2 link|link renameat2 tmpfile
"
while IFS='|' read -r missing want; do
  [ -n "$missing" ] || continue
  name="without $missing"
  fresh_run
  run_program saves.script "$missing"
  code=$?
  t="$run/transcript.txt"
  [ "$code" = 0 ] || { echo "$name: exit $code"; grep '\[box\]' "$t"; failed=1; continue; }
  got=$(refused_calls)
  [ "$got" = "$want" ] || { echo "$name: refused '$got', not '$want'"; failed=1; }
  for f in run.ivp no_electrodes_new.dat; do
    cmp -s "$run/$f" "$work/whole/$f" || { echo "$name: $f differs from the run with every call"; failed=1; }
  done
  settings=$(settings_file)
  cmp -s "$settings" "$work/whole/tellumap.ini" ||
    { echo "$name: the settings file '$settings' differs from the run with every call"; failed=1; }
  # The inverse model read back whole: its summary sections are there.
  grep -q 'Reading of file .*run.inv completed' "$t" && ! grep -q 'holds no summary sections\|File format error' "$t" ||
    { echo "$name: the inverse model did not read back whole"; grep '\[box\]' "$t"; failed=1; }
  "$png_check" "$run/run.png" 0 0 model || { echo "$name: the screen image is not the drawn model"; failed=1; }
  left=$(leftovers)
  [ -z "$left" ] || { echo "$name: left $left"; failed=1; }
done <<<"$cases"

# Killed on its way to the work file (held under its hidden name, at the rename), then killed
# during its inversion where only the plain exclusive create is left: each time the next run
# of the name inverts, ends with 0 and leaves nothing beside the inverse model.
killed_then_next() {
  local name=$1 missing=$2 left_pattern=$3
  left=$(leftovers)
  grep -q -- "$left_pattern" <<<"$left" || { echo "$name: the killed run left '$left' (the test saw nothing)"; failed=1; }
  rm -f "$run/run.inv"
  run_program inversion.script "$missing"
  code=$?
  [ "$code" = 0 ] || { echo "$name: the next run ended with $code"; grep '\[box\]' "$run/transcript.txt"; failed=1; }
  grep -q 'Inversion completed' "$run/transcript.txt" || { echo "$name: the next run did not complete"; failed=1; }
  left=$(leftovers)
  [ -z "$left" ] || { echo "$name: the next run kept $left"; failed=1; }
}

fresh_run
run_program inversion.script tmpfile KELVORA_KILL_AT=renameat2
killed_then_next "killed at the rename" tmpfile '^\./\.run\.inv\.partial\.new[0-9]*-[0-9]*$'

# Runs the inversion with the calls MISSING taken away and the environment's further words,
# and kills it once its work file holds the header.
kill_during_inversion() {
  local missing=$1
  shift
  (cd "$run" && exec env KELVORA_DRIVES="C=$run/c" LD_PRELOAD="$preload" KELVORA_MISSING_CALLS="$missing" "$@" \
    "$program" --headless --script inversion.script --transcript transcript.txt 2>/dev/null) &
  local pid=$!
  for _ in $(seq 1 1200); do
    [ -s "$(ls "$run"/run.inv.partial.kelvora-* 2>/dev/null | head -n 1)" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

fresh_run
kill_during_inversion "tmpfile renameat2 link"
killed_then_next "killed during the inversion" "tmpfile renameat2 link" '^\./run\.inv\.partial\.kelvora-[0-9]*-[0-9a-f]*$'

# Runs SCRIPT with the calls MISSING taken away and the environment's further words, every
# write of a new file slowed as on a slow disk, and kills it in its first write of the new
# file beside TARGET.
kill_during_save() {
  local script=$1 missing=$2 target=$3
  shift 3
  (cd "$run" && exec env KELVORA_DRIVES="C=$run/c" LD_PRELOAD="$preload" KELVORA_MISSING_CALLS="$missing" \
    KELVORA_WRITE_DELAY_US=3000000 "$@" "$program" --headless --script "$script" --transcript killed.txt 2>/dev/null) &
  kill_in_write $! "$run" "$target"
}

# road | calls taken away | the environment's further words
roads="
every call||
no links|tmpfile renameat2 link|
the locks of NFS|tmpfile renameat2|KELVORA_LOCK_RULE=nfs
"
while IFS='|' read -r road missing extra; do
  [ -n "$road" ] || continue
  fresh_run
  kill_during_save parameters.script "$missing" run.ivp $extra
  kill_during_save image.script "$missing" run.png $extra
  kill_during_inversion "$missing" $extra
  left=$(leftovers)
  for name in run.ivp run.png run.inv; do
    grep -q "^\./\.\{0,1\}$name\.partial" <<<"$left" ||
      { echo "$road: the killed save of $name left '$left' (the test saw nothing)"; failed=1; }
  done
  [ -e "$run/run.ivp" ] || [ -e "$run/run.png" ] || [ -e "$run/run.inv" ] &&
    { echo "$road: a killed save put a file under its name"; failed=1; }
  run_program saves.script "$missing" $extra
  code=$?
  [ "$code" = 0 ] || { echo "$road: the whole run after the killed saves ended with $code"; failed=1; }
  for f in run.ivp no_electrodes_new.dat; do
    cmp -s "$run/$f" "$work/whole/$f" || { echo "$road: $f differs from the run with every call"; failed=1; }
  done
  "$png_check" "$run/run.png" 0 0 model || { echo "$road: the screen image is not the drawn model"; failed=1; }
  left=$(leftovers)
  [ -z "$left" ] || { echo "$road: the whole run after the killed saves left $left"; failed=1; }
done <<<"$roads"
exit $failed
