#!/usr/bin/env bash
# The README's time-lapse example as it stands: examples/time_lapse.script reads, inverts,
# reads back and draws examples/time_lapse_survey.dat; the read-back says each series' misfit
# and that of all series, and the drawn page is saved. The README's header block is the
# example file's own, and its block of time-lapse keys is read by the program: each key,
# given a value other than its default, comes back with it in the saved parameter file.
#   time_lapse_example.sh KELVORA EXAMPLES README PNG_CHECK WORK_FOLDER
set -u
program="$1"; examples="$2"; readme="$3"; checker="$4"; work="$5"
rm -rf "$work" && mkdir -p "$work/c" "$work/keys/c"
export XDG_CACHE_HOME="$work/cache" OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1
failed=0

# ---- the example run ----
cp "$examples/time_lapse.script" "$examples/time_lapse_survey.dat" "$work/"
( cd "$work" && KELVORA_DRIVES="C=$work/c" "$program" --headless --script time_lapse.script \
    --transcript transcript.txt 2>stderr.txt )
code=$?
[ "$code" = 0 ] || { echo "the example ended with exit code $code"; failed=1; }
t="$work/transcript.txt"
for line in "[text] Number of time series is 3. Last time series interval is 30.0." \
            "[box] Message: Inversion completed" "Output PNG File -> $work/time_lapse_screen.png"; do
  grep -qF -- "$line" "$t" || { echo "the transcript lacks: $line"; failed=1; }
done
last=$(grep -o '^\[text\] Number of iterations is [0-9]*' "$t" | grep -o '[0-9]*$')
[ -n "$last" ] || { echo "the inverse-model file was not read back"; failed=1; last=0; }
for series in "Series 1" "Series 2" "Series 3" "all series"; do
  grep -q "^\[text\] Iteration $last $series-RMS error [0-9]*\.[0-9][0-9] *$" "$t" ||
    { echo "no line of iteration $last for $series"; failed=1; }
done
[ -s "$work/time_lapse_survey.inv" ] || { echo "time_lapse_survey.inv was not written"; failed=1; }
"$checker" "$work/time_lapse_screen.png" 1920 1016 legend || failed=1

# ---- the README's header block is the example file's ----
block() { # the indented block after the README line that ends with $1
  awk -v end="$1" 'want && printed && !/^    / && NF { exit }
       want && /^    / { sub(/^    /, ""); print; printed = 1 }
       index($0, end) && substr($0, length($0) - length(end) + 1) == end { want = 1 }' "$readme"
}
block "The example's reads" > "$work/readme_header.txt"
n=$(wc -l < "$work/readme_header.txt")
first=$(grep -n -x -m1 -F -- "$(head -1 "$work/readme_header.txt")" "$examples/time_lapse_survey.dat" | cut -d: -f1)
if [ "$n" -lt 10 ] || [ -z "$first" ]; then
  echo "the README's time-lapse header block was not found ($n lines)"; failed=1
else
  sed -n "${first},$((first + n - 1))p" "$examples/time_lapse_survey.dat" | diff - "$work/readme_header.txt" ||
    { echo "the README's time-lapse header differs from the example file's"; failed=1; }
fi

# ---- the README's keys are the program's ----
block 'after the data, as above):' > "$work/readme_keys.txt"
[ "$(head -1 "$work/readme_keys.txt")" = "Inversion settings" ] ||
  { echo "the README's block of time-lapse keys was not found"; failed=1; }
# Each key with a value other than its default, as the saved file writes it.
values=(1 0.5000 0 1 3 1)
awk 'NR == 1 { print; next } NR % 2 == 0 { print } NR % 2 == 1 { print "VALUE" }' "$work/readme_keys.txt" |
  awk -v list="${values[*]}" 'BEGIN { split(list, v, " ") } /^VALUE$/ { print v[++k]; next } { print }' \
  > "$work/keys/keys.ivp"
cp "$examples/time_lapse_survey.dat" "$work/keys/"
printf 'menu Read data file\nfile time_lapse_survey.dat\nwait\nmenu Read inversion parameters\nfile keys.ivp\nmenu Save inversion parameters\nfile saved.ivp\n' \
  > "$work/keys/run.script"
( cd "$work/keys" && KELVORA_DRIVES="C=$work/keys/c" "$program" --headless --script run.script \
    --transcript transcript.txt 2>stderr.txt )
code=$?
[ "$code" = 0 ] || { echo "reading and saving the README's keys ended with exit code $code"; failed=1; }
i=0
while IFS= read -r label; do
  [ "$label" = "Inversion settings" ] && continue
  want="${values[$i]}"; i=$((i + 1))
  got=$(awk -v label="$label" 'found { print; exit } $0 == label { found = 1 }' "$work/keys/saved.ivp" 2>/dev/null)
  [ "$got" = "$want" ] || { echo "key \"$label\": saved as \"$got\", given \"$want\""; failed=1; }
done < <(awk 'NR == 1 || NR % 2 == 0' "$work/readme_keys.txt")
[ "$i" = "${#values[@]}" ] || { echo "the README lists $i time-lapse keys, the test gives ${#values[@]} values"; failed=1; }

if [ $failed -ne 0 ]; then echo "--- transcript"; cat "$t"; fi
exit $failed
