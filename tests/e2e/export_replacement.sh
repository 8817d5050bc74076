#!/usr/bin/env bash
# The exports of an inverse model read back (XYZ, XYZC, the misfit listing, VTK, and the text
# files of the numerical and the analytic L-curve), each over an earlier file of every name it
# writes. On a full disk, into a folder the program may not write and over files it may not
# write, every export fails and says why and that the earlier file is kept, which stays byte
# for byte, and nothing of the new file is left. Killed while it writes (a preloaded library
# slows the writes as a slow disk does), each leaves the earlier file as it was too, and the
# next export of that name replaces it and leaves nothing beside it.
#   export_replacement.sh KELVORA PRELOAD DATA_FOLDER WORK_FOLDER
set -u
on_full_disk=""
if [ "${1:-}" = "--on-full-disk" ]; then on_full_disk=1; shift; fi
program="$1"; preload="$2"; data="$3"; work="$4"
run="$work/run"
failed=0
. "$(dirname "$0")/kill_in_write.sh"
export OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1 OMP_NUM_THREADS=2
unset OMP_WAIT_POLICY GOMP_SPINCOUNT KELVORA_MISSING_CALLS KELVORA_KILL_AT KELVORA_LOCK_RULE KELVORA_WRITE_DELAY_US

# export | the files it writes, its first one first | the name it tries when the first cannot
# be created | its script lines once the model is read
exports="
XYZ|model.xyz|model.xyz|menu Save model in XYZ format;set 7274 2;press OK;file out/model.xyz
XYZC|model_xyzc.dat model_xyzc_Elec.dat|model_xyzc.dat|menu Save model in Surfer/Voxler XYZC format;set 7274 2;press OK;file out/model_xyzc.dat
misfit listing|misfit.txt|misfit.txt|menu Output data misfits in text file;set 7274 2;press OK;file out/misfit.txt
VTK|model.vtk model_Elec.vtk|model.vtk|menu Save model in VTK format;set 7274 2;press OK;file out/model.vtk
numerical L-curve|lcurve_six_Res_LCurve_num.txt|lcurve_six_Res_LCurve_num.txt|menu Calculate L-curve numerical
analytic L-curve|lcurve_six_3rd_L2_50iter_All_Analytic.LC|lcurve_six_3rd.LC|menu Calculate L-curve analytical;press OK
"

# A fresh run folder whose "out" holds the inverse model and an earlier file of every name the
# exports write; "out.earlier" keeps a copy of them.
fresh_run() {
  rm -rf "$run" && mkdir -p "$run/c" "$run/out" "$run/out.earlier"
}
fill_out() {
  local label files other lines f
  cp "$data/lcurve_six.inv" "$run/out/"
  while IFS='|' read -r label files other lines; do
    for f in $files $other; do printf 'an earlier %s of the user\n' "$f" > "$run/out/$f"; done
  done <<<"$exports"
  cp -p "$run/out"/* "$run/out.earlier/"
}

# The script: the inverse model read, then LINES (";" between them), then the exit.
write_script() {
  { printf '%s\n' "menu Read file with inverse model" "file out/lcurve_six.inv"
    tr ';' '\n' <<<"$1"
    echo "menu Exit"; } > "$run/run.script"
}

# Runs the script with the words before the program (a runner, or none), as this user.
run_program() {
  (cd "$run" && exec env KELVORA_DRIVES="C=$run/c" XDG_CACHE_HOME="$run/cache" "$@" \
    "$program" --headless --script run.script --transcript transcript.txt < /dev/null 2>/dev/null)
}

# The box of an export whose first file NAME failed for REASON.
failure_box() {
  local name=$1 reason=$2
  local path="$run/out/$name" kept='\nThe earlier file of that name is kept.\n'
  case "$name" in
    *_LCurve_num.txt) echo "Error in creating L curve output file.\\nInput file : $run/out/lcurve_six.invOutput file : $path\\n$reason$kept" ;;
    *.LC) echo "Error in creating file\\n$path\\n$reason$kept" ;;
    *) echo "Cannot create file\\n$path\\n$reason$kept" ;;
  esac
}

# Whether the earlier files in out are as they were and nothing else is there but the filler.
earlier_files_kept() {
  local name=$1 ok=0 f
  for f in "$run/out.earlier"/*; do
    cmp -s "$f" "$run/out/${f##*/}" || { echo "$name: ${f##*/} is not the earlier file"; ok=1; }
  done
  local extra
  extra=$(ls -A "$run/out" | grep -vxF -e filler -f <(ls -A "$run/out.earlier"))
  [ -z "$extra" ] || { echo "$name: left beside the files: $extra"; ok=1; }
  return $ok
}

# Every export in one run (by the runner words given) fails for REASON: the run ends with 4,
# each failure is said (under the name tried last when CREATED is "not created"), and every
# earlier file stays.
check_all_fail() {
  local name=$1 reason=$2 created=$3 all="" label files other lines
  shift 3
  while IFS='|' read -r label files other lines; do
    [ -n "$label" ] && all="$all;$lines"
  done <<<"$exports"
  write_script "${all#;}"
  run_program "$@"
  local code=$?
  [ "$code" = 4 ] || { echo "$name: the exports ended with $code, not 4"; failed=1; }
  while IFS='|' read -r label files other lines; do
    [ -n "$label" ] || continue
    local named=${files%% *}
    [ "$created" = "not created" ] && named=$other
    grep -qF -- "$(failure_box "$named" "$reason")" "$run/transcript.txt" ||
      { echo "$name, $label: the failure was not said"; failed=1; }
  done <<<"$exports"
  [ "$failed" = 0 ] || grep '\[box\]' "$run/transcript.txt"
  earlier_files_kept "$name" || failed=1
}

if [ -n "$on_full_disk" ]; then
  # In a mount namespace of its own: "out" is a small file system, filled up.
  fresh_run
  mount -t tmpfs -o size=512k tmpfs "$run/out" || exit 99
  fill_out
  dd if=/dev/zero of="$run/out/filler" bs=4k 2>/dev/null
  check_all_fail "full disk" "The disk is full." "not written"
  exit $failed
fi

rm -rf "$work" && mkdir -p "$work"
if unshare -rm true 2>/dev/null; then
  unshare -rm "$0" --on-full-disk "$program" "$preload" "$data" "$work"
  code=$?
  if [ "$code" = 99 ]; then echo "full disk: skipped, no file system can be mounted here"
  elif [ "$code" != 0 ]; then failed=1; fi
else
  echo "full disk: skipped, no private mount namespace can be made here (unshare -rm)"
fi

# A folder the program may not write, then files it may not write in its own folder. Root
# writes anywhere, so there the program runs as another user.
runner=()
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv > /dev/null; then runner=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
fi
for where in folder files; do
  fresh_run
  fill_out
  if [ "$(id -u)" = 0 ]; then
    [ ${#runner[@]} -gt 0 ] || { echo "no permission: skipped, no other user to run as"; break; }
    chown 65534:65534 "$run" "$run/c"
    [ "$where" = files ] && chown 65534:65534 "$run/out"
    "${runner[@]}" test -r "$run/out/lcurve_six.inv" ||
      { echo "no permission: skipped, the other user cannot reach $run"; break; }
  elif [ "$where" = folder ]; then
    # As for root's run as another user: the files are not the user's to write either (a
    # writable file in such a folder is written in place).
    chmod a-w "$run/out" "$run/out"/*
  else
    chmod a-w "$run/out"/*
  fi
  check_all_fail "no permission ($where)" "There is no permission to write the file or its folder." "not created" \
    "${runner[@]}"
  chmod -R u+w "$run/out"
done

# Killed while it writes (the first write of its new file, slowed to seconds): the earlier
# files stay; the next export of the name replaces its file and nothing is left beside it.
while IFS='|' read -r label files other lines; do
  [ -n "$label" ] || continue
  first=${files%% *}
  fresh_run
  fill_out
  write_script "$lines"
  (cd "$run" && exec env KELVORA_DRIVES="C=$run/c" XDG_CACHE_HOME="$run/cache" LD_PRELOAD="$preload" \
    KELVORA_WRITE_DELAY_US=3000000 "$program" --headless --script run.script --transcript killed.txt \
    < /dev/null 2>/dev/null) &
  kill_in_write $! "$run/out" "$first"
  [ -n "$seen" ] || { echo "$label: no new file was being written when the export was killed (the test saw nothing)"; failed=1; }
  for f in $files; do
    cmp -s "$run/out/$f" "$run/out.earlier/$f" || { echo "$label: the killed export changed $f"; failed=1; }
  done
  run_program
  code=$?
  [ "$code" = 0 ] || { echo "$label: the next export ended with $code"; grep '\[box\]' "$run/transcript.txt"; failed=1; }
  for f in $files; do
    [ -s "$run/out/$f" ] && ! cmp -s "$run/out/$f" "$run/out.earlier/$f" ||
      { echo "$label: the next export did not replace $f"; failed=1; }
  done
  left=$(ls -A "$run/out" | grep -e '\.partial' -e '^\..*\.new')
  [ -z "$left" ] || { echo "$label: the next export left $left"; failed=1; }
done <<<"$exports"
exit $failed
