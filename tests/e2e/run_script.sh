#!/usr/bin/env bash
# Runs the real program headless with a script in a fresh folder with its own drives, then
# checks the expectations file line by line:
#   exit CODE          the program's exit code (default 0)
#   see TEXT           the transcript holds TEXT
#   lacks TEXT         the transcript does not hold TEXT
#   file PATH          a file exists (relative to the work folder)
#   nofile PATH        a file does not exist
#   buffer NAME        a file NAME exists in the run's buffer folder, on whichever drive it is
#   nobuffer NAME      no buffer folder holds a file NAME
#   same PATH1 PATH2   two files with the same bytes
#   count N TEXT       the transcript holds TEXT on exactly N lines
#   png PATH W H [legend]  a PNG file of that size that is not one flat colour (and shows
#                      the model legend's colours in order)
set -u
program="$1"; script="$2"; expect="$3"; work="$4"; checker="$5"
rm -rf "$work" && mkdir -p "$work/c" "$work/d"
cp "$script" "$work/run.script"
. "$(dirname "$0")/own_program_folder.sh"
own_program_folder "$work" || exit 1
# Survey files the scripts read live in data/ beside them.
data="$(dirname "$script")/data"
if [ -d "$data" ]; then cp -r "$data" "$work/data"; fi
export KELVORA_DRIVES="C=$work/c;D=$work/d"
export XDG_CACHE_HOME="$work/cache"
# Many test processes run at once: a BLAS thread pool in each stalls waiting for cores the
# others hold, so the program calls BLAS on one thread here, as the unit tests do.
export OPENBLAS_NUM_THREADS=1
export MKL_NUM_THREADS=1
cd "$work"
"$program" --headless --script run.script --transcript transcript.txt 2>stderr.txt
code=$?
want_code=0
failed=0
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    ""|\#*) ;;
    "exit "*) want_code="${line#exit }" ;;
    "see "*) grep -qF -- "${line#see }" transcript.txt || { echo "transcript lacks: ${line#see }"; failed=1; } ;;
    "lacks "*) ! grep -qF -- "${line#lacks }" transcript.txt || { echo "transcript holds: ${line#lacks }"; failed=1; } ;;
    "file "*) [ -e "${line#file }" ] || { echo "missing file: ${line#file }"; failed=1; } ;;
    "nofile "*) [ ! -e "${line#nofile }" ] || { echo "unexpected file: ${line#nofile }"; failed=1; } ;;
    # Both drives of the run lie on one file system, so the one with more free space at the
    # start, which takes the buffer folder, is decided by what other tests write meanwhile.
    "buffer "*) [ -e "c/temp_buffer_3D/${line#buffer }" ] || [ -e "d/temp_buffer_3D/${line#buffer }" ] ||
                  { echo "missing file in the buffer folder: ${line#buffer }"; failed=1; } ;;
    "nobuffer "*) [ ! -e "c/temp_buffer_3D/${line#nobuffer }" ] && [ ! -e "d/temp_buffer_3D/${line#nobuffer }" ] ||
                  { echo "unexpected file in the buffer folder: ${line#nobuffer }"; failed=1; } ;;
    "count "*) rest="${line#count }"; n="${rest%% *}"; text="${rest#* }"
               got=$(grep -cF -- "$text" transcript.txt)
               [ "$got" = "$n" ] || { echo "transcript holds '$text' on $got lines, expected $n"; failed=1; } ;;
    "same "*) set -- ${line#same }; cmp -s "$1" "$2" || { echo "files differ: $1 $2"; failed=1; } ;;
    "png "*) set -- ${line#png }; "$checker" "$@" || failed=1 ;;
    *) echo "bad expectation: $line"; failed=1 ;;
  esac
done < "$expect"
if [ "$code" != "$want_code" ]; then echo "exit code $code, expected $want_code"; failed=1; fi
if [ $failed -ne 0 ]; then echo "--- transcript"; cat transcript.txt; echo "--- stderr"; cat stderr.txt; fi
exit $failed
