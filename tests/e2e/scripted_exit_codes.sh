#!/usr/bin/env bash
# Scripted runs as a user's own script drives them, and the exit code each ends with: 4 when
# a menu command failed or was refused, 0 when every command did its job whatever it warned,
# 2 for a command line the program does not take (the usage on stderr, nothing started).
#   scripted_exit_codes.sh KELVORA DATA_FOLDER EXAMPLES_FOLDER WORK_FOLDER
set -u
program="$1"; data="$2"; examples="$3"; work="$4"
rm -rf "$work" && mkdir -p "$work"
export OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1 OMP_NUM_THREADS=2
failed=0

# A case's folder with the survey files and the script (standard input), drive C inside it.
prepare() {
  dir="$work/$1"
  mkdir -p "$dir/c" && cp "$data"/*.dat "$data"/*.ivp "$data"/*.inv "$examples/demo_survey.dat" "$dir/" &&
    cat > "$dir/run.script"
}

# run NAME WANTED_CODE [TEXT THE TRANSCRIPT MUST HOLD ...]: the script of NAME's folder.
run() {
  local name="$1" want="$2"; shift 2
  ( cd "$work/$name" && KELVORA_DRIVES="C=$work/$name/c" XDG_CACHE_HOME="$work/$name/cache" \
      "$program" --headless --script run.script --transcript transcript.txt 2>stderr.txt )
  check "$name" "$?" "$want" "$@"
}

check() {
  local name="$1" code="$2" want="$3"; shift 3
  local bad=0
  [ "$code" = "$want" ] || { echo "$name: exit code $code, expected $want"; bad=1; }
  for text in "$@"; do
    grep -qF -- "$text" "$work/$name/transcript.txt" 2>/dev/null || { echo "$name: the transcript lacks: $text"; bad=1; }
  done
  if [ $bad -ne 0 ]; then
    failed=1
    echo "--- $name transcript"; cat "$work/$name/transcript.txt" 2>/dev/null; echo "--- stderr"; cat "$work/$name/stderr.txt"
  fi
}

# ---- commands that fail or are refused: 4 ----
prepare refused_data_file <<'S'
menu Read data file
file cut_data_lines.dat
menu Exit
S
run refused_data_file 4 "[box] File Error: Error in reading file"

# The buffer drive is a file system of 4 MB: the demo survey's inversion is refused.
prepare small_buffer_drive <<'S'
menu Read data file
file demo_survey.dat
menu Data set inversion
menu Exit
S
mkdir -p "$work/small_buffer_drive/small"
if unshare -rm true 2>/dev/null; then
  ( cd "$work/small_buffer_drive" && unshare -rm sh -c 'mount -t tmpfs -o size=4m tmpfs small || exit 99
      KELVORA_DRIVES="C=$PWD/small" XDG_CACHE_HOME="$PWD/cache" exec "$0" --headless --script run.script \
        --transcript transcript.txt' "$program" 2>stderr.txt )
  check small_buffer_drive "$?" 4 "[box] Disk Space Message: Insufficent free disk space for temporary files."
  [ ! -e "$work/small_buffer_drive/small.inv" ] || { echo "small_buffer_drive: the refused inversion wrote a file"; failed=1; }
else
  echo "small_buffer_drive: skipped, no private mount namespace can be made here (unshare -rm)"
fi

# The inverse-model file cannot be created: the run fails.
prepare failed_inversion <<'S'
menu Read data file
file exports_survey.dat
box Ok
menu Data set inversion
file nosuch/run.inv
menu Exit
S
run failed_inversion 4 "[box] Error Message: Error in creating file"

# One command each, whose own result says it failed; the box only tells why.
prepare inversion_without_data <<'S'
menu Data set inversion
S
run inversion_without_data 4 "[box] Message: You must first read in a data file" "[failed] Data set inversion"

prepare inverse_model_unreadable <<'S'
menu Read file with inverse model
file cut_data_lines.dat
S
run inverse_model_unreadable 4 "[box] Message: Error in reading of file" "[failed] Read file with inverse model"

prepare parameter_file_unreadable <<'S'
menu Read inversion parameters
file cut_data_lines.dat
S
run parameter_file_unreadable 4 "[box] Error in ivp file format: " "[failed] Read inversion parameters"

prepare export_not_created <<'S'
menu Read file with inverse model
file ip_model.inv
menu Save model in XYZ format
set 7274 1
press OK
file nosuch/model.xyz
S
run export_not_created 4 "[box] Message: Cannot create file" "[failed] Save model in XYZ format"

# A folder where the trace log would be created: tracing asked for and not turned on.
prepare trace_not_created <<'S'
menu Trace program execution
check 1242
press OK
S
mkdir -p "$work/trace_not_created/c/temp_buffer_3D/kvotracesx64_Kelvo.txt"
run trace_not_created 4 "[box] Trace File Error Message: Could not create trace file" "[failed] Trace program execution"

# ---- cancelled choosers: 0, nothing written ----
prepare choosers_cancelled <<'S'
menu Read file with inverse model
cancel-file
menu Read inversion parameters
cancel-file
menu Save inversion parameters
cancel-file
menu Read file with inverse model
file ip_model.inv
menu Save model in XYZ format
set 7274 1
press OK
cancel-file
menu Save screen image
cancel-file
S
run choosers_cancelled 0 "[box] Message: Reading of file"
! grep -q "^\[failed\]" "$work/choosers_cancelled/transcript.txt" || { echo "choosers_cancelled: a command failed"; failed=1; }
written=$(cd "$work/choosers_cancelled" && find . -maxdepth 1 \( -name '*.xyz' -o -name '*.png' -o -name '*.ivp' -newer run.script \))
[ -z "$written" ] || { echo "choosers_cancelled: a cancelled chooser wrote $written"; failed=1; }

# ---- commands that did their job with a warning: 0 ----
# Electrodes at x 3.1 and 3.4 with the distorted grid on: the nudge cannot be used, the
# inversion completes.
prepare nudge_warning <<'S'
menu Read data file
file close_electrodes.dat
menu Read inversion parameters
file one_iteration.ivp
menu Mesh settings
check 7311
press OK
menu Data set inversion
file run.inv
wait
menu Exit
S
run nudge_warning 0 "Option to nudge nearest node cannot be used" "[box] Message: Inversion completed"
[ -s "$work/nudge_warning/run.inv" ] || { echo "nudge_warning: no run.inv"; failed=1; }

prepare slope_warning <<'S'
menu Read data file
file steep_topography.dat
menu Exit
S
run slope_warning 0 "[box] Data Error?: Possible error in topography data point" "steep_topography.dat completed"

mkdir -p "$work/demo/c" && cp "$examples/demo.script" "$examples/demo_survey.dat" "$work/demo/" &&
  mv "$work/demo/demo.script" "$work/demo/run.script"
run demo 0 "[box] Message: Inversion completed" "demo_survey.inv completed"

# ---- command lines the program does not take: 2, and nothing starts ----
for line in "--headless --scirpt run.script" "--headless run.script" "--headless --script" \
            "--headless --script=run.script"; do
  dir="$work/line_$(printf '%s' "$line" | tr -c 'a-z' '_')"
  mkdir -p "$dir/c" && printf 'menu Exit\n' > "$dir/run.script"
  # shellcheck disable=SC2086
  ( cd "$dir" && KELVORA_DRIVES="C=$dir/c" XDG_CACHE_HOME="$dir/cache" "$program" $line >stdout.txt 2>stderr.txt )
  code=$?
  [ "$code" = 2 ] || { echo "kelvora $line: exit code $code, expected 2"; failed=1; }
  grep -q '^Usage: kelvora' "$dir/stderr.txt" || { echo "kelvora $line: no usage on stderr"; cat "$dir/stderr.txt"; failed=1; }
  [ -z "$(ls -A "$dir/c")" ] || { echo "kelvora $line: the program started"; failed=1; }
done
exit $failed
