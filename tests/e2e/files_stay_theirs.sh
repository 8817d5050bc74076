#!/usr/bin/env bash
# A user's files stay theirs.
# 1. Beside every file the program saves (the exports, the L-curve files, the parameter file,
#    the survey copy, the inverse model, the screen image) the user keeps files of names a work
#    file once had: a copy of the earlier save as NAME.partial, its first line, a part of it, an
#    empty file, and one another program is writing (open, no lock). The next saves keep every
#    one of them byte for byte.
# 2. Three runs exporting the same names at once on a file system without links and without
#    the flags of rename, whose rename over a file removes it first and takes a while, and whose
#    look at a name's permissions answers late, when the name may lead to a file again (the
#    preloaded library): every run ends with 0 every round, the files are whole, nothing is
#    left beside them.
# 3. (As root, the exports run as another user.) An export over a file that a new file renamed
#    over it would change: a hard link, a file of a group the user is not in, another owner's
#    file in a shared setgid folder, a file in a folder the user may not create files in,
#    another user's file in a sticky folder. Each is written, and stays the file it was (the
#    same file, owner, group, permissions, links). A link to a file not yet there creates it;
#    a link into a folder that does not exist is refused with that reason.
# 4. Inversions: over another user's writable file in a sticky folder, and through a link to a
#    file not yet there, the run completes and its model is put there; over a file the user
#    may not write in a sticky folder (with that reason), and through a link into a missing
#    folder (with the box the program has always shown for a folder that is not there), the
#    run is refused before it computes anything.
#   files_stay_theirs.sh KELVORA PRELOAD DEMO_SURVEY DATA_FOLDER WORK_FOLDER
set -u
program="$1"; preload="$2"; survey="$3"; data="$4"; work="$5"
rm -rf "$work" && mkdir -p "$work" && chmod 755 "$work"
failed=0
export OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1 OMP_NUM_THREADS=2
unset OMP_WAIT_POLICY GOMP_SPINCOUNT KELVORA_MISSING_CALLS KELVORA_KILL_AT KELVORA_LOCK_RULE KELVORA_WRITE_DELAY_US

# Runs SCRIPT (a file in FOLDER) there with the words before the program (a runner, or none)
# and the environment's further words after "--"; the transcript goes to FOLDER/TRANSCRIPT.
run_in() {
  local folder=$1 script=$2 transcript=$3
  shift 3
  local runner=() extra=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do runner+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  extra=("$@")
  (cd "$folder" && exec "${runner[@]}" env KELVORA_DRIVES="C=$folder/c" XDG_CACHE_HOME="$folder/cache" \
    "${extra[@]}" "$program" --headless --script "$script" --transcript "$transcript" < /dev/null 2>/dev/null)
}

exports_script() {
  printf '%s\n' "menu Read file with inverse model" "file $1" \
    "menu Save model in XYZ format" "set 7274 2" "press OK" "file model.xyz" \
    "menu Save model in Surfer/Voxler XYZC format" "set 7274 2" "press OK" "file model_xyzc.dat" \
    "menu Output data misfits in text file" "set 7274 2" "press OK" "file misfit.txt" \
    "menu Save model in VTK format" "set 7274 2" "press OK" "file model.vtk"
}

# ---- 1. The user's files beside every save ----
kept="$work/kept"
mkdir -p "$kept/c"
cp "$data/lcurve_six.inv" "$data/no_electrodes.dat" "$data/one_iteration.ivp" "$kept/"
cp "$survey" "$kept/survey.dat"
{ exports_script lcurve_six.inv
  printf '%s\n' "menu Calculate L-curve numerical" "menu Calculate L-curve analytical" "press OK" \
    "menu Read data file" "file no_electrodes.dat" "menu Read data file" "file survey.dat" \
    "menu Read inversion parameters" "file one_iteration.ivp" "menu Save inversion parameters" "file run.ivp" \
    "menu Data set inversion" "file run.inv" "wait" \
    "menu Read file with inverse model" "file run.inv" "menu Display model" "press OK" "press OK" \
    "menu Save screen image" "file run.png" "menu Exit"; } > "$kept/saves.script"
saved="model.xyz model_xyzc.dat model_xyzc_Elec.dat misfit.txt model.vtk model_Elec.vtk
  lcurve_six_Res_LCurve_num.txt lcurve_six_3rd_L2_50iter_All_Analytic.LC no_electrodes_new.dat run.ivp run.inv run.png"
run_in "$kept" saves.script first.txt
code=$?
[ "$code" = 0 ] || { echo "user's files: the first saves ended with $code"; grep '\[box\]' "$kept/first.txt"; failed=1; }
mkdir -p "$kept/theirs"
holders=()
for f in $saved; do
  [ -s "$kept/$f" ] || { echo "user's files: the first saves wrote no $f"; failed=1; continue; }
  cp "$kept/$f" "$kept/$f.partial"                   # a copy of the earlier save
  head -n 1 "$kept/$f" > "$kept/$f.partial1"         # its first line: a draft, a hand-made list
  head -c 9 "$kept/$f" > "$kept/$f.partial2"         # a part of it, as a save cut early
  : > "$kept/$f.partial99"                            # an empty file
  cp "$kept/$f" "$kept/$f.partial3"                  # a copy another program is writing
  (exec 3>>"$kept/$f.partial3"; exec sleep 300) &
  holders+=($!)
  cp -p "$kept/$f".partial* "$kept/theirs/"
done
run_in "$kept" saves.script second.txt
code=$?
kill "${holders[@]}" 2>/dev/null
wait "${holders[@]}" 2>/dev/null
[ "$code" = 0 ] || { echo "user's files: the second saves ended with $code"; grep '\[box\]' "$kept/second.txt"; failed=1; }
for f in "$kept/theirs"/*; do
  cmp -s "$f" "$kept/${f##*/}" || { echo "user's files: ${f##*/} was not kept as it was"; failed=1; }
done
left=$(cd "$kept" && ls -A | grep -e '\.partial\.' -e '^\..*\.new')
[ -z "$left" ] || { echo "user's files: the saves left $left"; failed=1; }

# ---- 2. Three runs exporting at once on a FUSE-like road ----
fuse="$work/fuse"
mkdir -p "$fuse/c"
cp "$data/lcurve_six.inv" "$fuse/"
{ exports_script lcurve_six.inv; echo "menu Exit"; } > "$fuse/exports.script"
rounds=12 bad_rounds=0
for round in $(seq 1 $rounds); do
  pids=()
  for k in 1 2 3; do
    run_in "$fuse" exports.script "t$k.txt" -- LD_PRELOAD="$preload" KELVORA_MISSING_CALLS="renameat2 link" \
      KELVORA_RENAME_DELAY_US=20000 &
    pids+=($!)
  done
  codes=""
  for pid in "${pids[@]}"; do wait "$pid"; codes="$codes $?"; done
  if [ "$codes" != " 0 0 0" ]; then
    bad_rounds=$((bad_rounds + 1))
    echo "at once, round $round: the runs ended with$codes"
    grep -h '\[box\] .*Cannot create' "$fuse"/t?.txt | head -n 3
  fi
done
[ "$bad_rounds" = 0 ] || failed=1
head -c 24 "$fuse/model.xyz" | grep -q '^/Name of survey line is ' || { echo "at once: model.xyz is not whole"; failed=1; }
cmp -s <(sed -n '$p' "$fuse/model.vtk") <(sed -n '$p' "$kept/model.vtk") || { echo "at once: model.vtk is not whole"; failed=1; }
left=$(cd "$fuse" && ls -A | grep -e '\.partial' -e '^\..*\.new')
[ -z "$left" ] || { echo "at once: left $left"; failed=1; }

# ---- 3. and 4. need another user ----
if [ "$(id -u)" != 0 ] || ! command -v setpriv > /dev/null; then
  echo "kept files, other owners and sticky folders: skipped, not root"
  exit $failed
fi
user=65534 group=65534 shared=100
runner=(setpriv --reuid=$user --regid=$group --groups=$shared)
other=1 # another user (daemon), owner of the shared files

# What makes the file it was: device, inode, owner, group, permissions, links.
identity() { stat -c '%d %i %u %g %a %h' "$1"; }

# case | what is set up in the folder "out" (the user's export goes to out/model.xyz)
cases="
a hard link|chown $user out; echo earlier > out/model.xyz; chown $user out/model.xyz; ln out/model.xyz out/other.xyz
a group the user is not in|chown $user out; echo earlier > out/model.xyz; chown $user:0 out/model.xyz; chmod 640 out/model.xyz
another owner's file in a setgid folder|chown 0:$shared out; chmod 2775 out; echo earlier > out/model.xyz; chown $other:$shared out/model.xyz; chmod 664 out/model.xyz
a folder that takes no new file|chmod 755 out; echo earlier > out/model.xyz; chown $user out/model.xyz
another user's file in a sticky folder|chmod 1777 out; echo earlier > out/model.xyz; chown $other out/model.xyz; chmod 666 out/model.xyz
"
base="$work/owners"
while IFS='|' read -r name setup; do
  [ -n "$name" ] || continue
  rm -rf "$base" && mkdir -p "$base/out" "$base/c" && chmod 755 "$base"
  cp "$data/lcurve_six.inv" "$base/" && chmod 644 "$base/lcurve_six.inv"
  { exports_script ../lcurve_six.inv | head -n 6; echo "menu Exit"; } > "$base/out/x.script"
  chown -R $user "$base/c" && chmod 644 "$base/out/x.script"
  (cd "$base" && eval "$setup")
  before=$(identity "$base/out/model.xyz")
  run_in "$base/out" x.script "$base/c/t.txt" "${runner[@]}" -- XDG_CACHE_HOME="$base/c/cache" KELVORA_DRIVES="C=$base/c"
  code=$?
  [ "$code" = 0 ] || { echo "$name: the export ended with $code"; grep '\[box\]' "$base/c/t.txt"; failed=1; continue; }
  after=$(identity "$base/out/model.xyz")
  [ "$after" = "$before" ] || { echo "$name: the file was '$before', now '$after'"; failed=1; }
  head -c 24 "$base/out/model.xyz" | grep -q '^/Name of survey line is ' || { echo "$name: the export was not written"; failed=1; }
  [ -e "$base/out/other.xyz" ] && ! cmp -s "$base/out/other.xyz" "$base/out/model.xyz" &&
    { echo "$name: the other name holds another file"; failed=1; }
  left=$(ls -A "$base/out" | grep -e '\.partial' -e '^\..*\.new')
  [ -z "$left" ] || { echo "$name: left $left"; failed=1; }
done <<<"$cases"

# A link to a file not yet there creates it; one into a folder that does not exist is refused.
rm -rf "$base" && mkdir -p "$base/out/real" "$base/c"
chown -R $user "$base"
cp "$data/lcurve_six.inv" "$base/"
ln -s real/model.xyz "$base/out/model.xyz"
{ exports_script ../lcurve_six.inv | head -n 6; echo "menu Exit"; } > "$base/out/x.script"
run_in "$base/out" x.script "$base/c/t.txt" "${runner[@]}" -- XDG_CACHE_HOME="$base/c/cache" KELVORA_DRIVES="C=$base/c"
code=$?
[ "$code" = 0 ] && [ -L "$base/out/model.xyz" ] && head -c 24 "$base/out/real/model.xyz" | grep -q '^/Name of survey' ||
  { echo "a link to a file not yet there: ended with $code, the file it names not made"; failed=1; }
rm -f "$base/out/model.xyz" && ln -s none/model.xyz "$base/out/model.xyz"
run_in "$base/out" x.script "$base/c/t.txt" "${runner[@]}" -- XDG_CACHE_HOME="$base/c/cache" KELVORA_DRIVES="C=$base/c"
code=$?
[ "$code" = 4 ] && grep -qF 'Cannot create file\n'"$base/out/model.xyz"'\nThe folder does not exist.' "$base/c/t.txt" ||
  { echo "a link into a missing folder: ended with $code"; grep '\[box\]' "$base/c/t.txt"; failed=1; }

# ---- 4. Inversions ----
inv="$work/inversions"
rm -rf "$inv" && mkdir -p "$inv/c" && chmod 755 "$inv"
cp "$survey" "$inv/survey.dat" && cp "$data/one_iteration.ivp" "$inv/"
chmod 644 "$inv/survey.dat" "$inv/one_iteration.ivp" && chown -R $user "$inv/c"
invert() { # FILE (the inverse model the run writes)
  printf '%s\n' "menu Read data file" "file $inv/survey.dat" "menu Read inversion parameters" \
    "file $inv/one_iteration.ivp" "menu Data set inversion" "file $1" "wait" "menu Exit" > "$inv/c/i.script"
  run_in "$inv/c" i.script "$inv/c/t.txt" "${runner[@]}"
}
# case | setup in $inv/out | the file chosen | the box of a refused run ("" when it completes)
runs="
another user's writable file in a sticky folder|mkdir -m 1777 out; echo earlier > out/run.inv; chown $other out/run.inv; chmod 666 out/run.inv|out/run.inv|
a link to a file not yet there|mkdir -m 1777 out; mkdir -m 777 out/real; ln -s real/run.inv out/run.inv|out/run.inv|
another user's file the user may not write in a sticky folder|mkdir -m 1777 out; echo earlier > out/run.inv; chown $other out/run.inv; chmod 644 out/run.inv|out/run.inv|There is no permission to write the file or its folder.
a link into a folder that does not exist|mkdir -m 1777 out; ln -s none/run.inv out/run.inv|out/run.inv|The folder does not exist.
"
while IFS='|' read -r name setup chosen refusal; do
  [ -n "$name" ] || continue
  rm -rf "$inv/out"
  (cd "$inv" && eval "$setup")
  before=$(stat -L -c '%i %u' "$inv/$chosen" 2>/dev/null)
  invert "$inv/$chosen"
  code=$?
  t="$inv/c/t.txt"
  if [ -z "$refusal" ]; then
    [ "$code" = 0 ] && grep -q 'Inversion completed' "$t" ||
      { echo "$name: the run ended with $code"; grep '\[box\]' "$t"; failed=1; continue; }
    grep -q '^MODEL iteration 1$' "$inv/$chosen" || { echo "$name: the model was not put there"; failed=1; }
    [ -z "$before" ] || [ "$(stat -L -c '%i %u' "$inv/$chosen")" = "$before" ] ||
      { echo "$name: the file is not the one it was"; failed=1; }
  else
    [ "$code" = 4 ] || { echo "$name: the run ended with $code, not 4"; failed=1; }
    grep -qF "Error in creating file\\n$inv/$chosen.\\n$refusal" "$t" ||
      { echo "$name: not refused with the true reason"; grep '\[box\]' "$t"; failed=1; }
    grep -q 'Forward Model\|Jacobian\|Iteration 1' "$t" && { echo "$name: the run computed before it was refused"; failed=1; }
    [ -z "$before" ] || grep -qx earlier "$inv/$chosen" || { echo "$name: the refused run changed the file"; failed=1; }
  fi
  left=$(ls -A "$inv/out" | grep -e '\.partial' -e '^\..*\.new')
  [ -z "$left" ] || { echo "$name: left $left"; failed=1; }
done <<<"$runs"
exit $failed
