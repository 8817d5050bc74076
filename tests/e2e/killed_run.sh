#!/usr/bin/env bash
# The program inverting a small survey headless: while it runs it goes by its own name
# (also after it has started itself again with its OpenMP wait policy), so ps, top and
# pgrep find it; killed during the inversion it leaves its work file beside the chosen one,
# and the next run of that name removes the leftover and leaves nothing behind.
#   killed_run.sh KELVORA SURVEY WORK_FOLDER
set -u
program="$1"; survey="$2"; work="$3"
rm -rf "$work" && mkdir -p "$work/c"
cp "$survey" "$work/survey.dat"
cd "$work"
printf '%s\n' "menu Read data file" "file survey.dat" "menu Data set inversion" "file run.inv" "wait" \
  "menu Exit" > run.script
export KELVORA_DRIVES="C=$work/c" XDG_CACHE_HOME="$work/cache" OPENBLAS_NUM_THREADS=1
unset OMP_WAIT_POLICY GOMP_SPINCOUNT
name=$(basename "$program")
fail() { echo "$1"; for f in first.txt second.txt; do echo "--- $f"; cat "$f" 2>/dev/null; done; exit 1; }

"$program" --headless --script run.script --transcript first.txt 2>/dev/null &
pid=$!
for _ in $(seq 1 1200); do
  [ -s run.inv.partial ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -s run.inv.partial ] || { kill -9 "$pid" 2>/dev/null; fail "the inversion wrote no header into its work file"; }
grep -qz '^OMP_WAIT_POLICY=passive$' "/proc/$pid/environ" || { kill -9 "$pid"; fail "the program did not start itself again"; }
comm=$(cat "/proc/$pid/comm")
[ "$comm" = "$name" ] || { kill -9 "$pid"; fail "the process is named '$comm', not '$name'"; }
pgrep -x "$name" | grep -qx "$pid" || { kill -9 "$pid"; fail "pgrep -x $name does not find the program"; }
kill -9 "$pid"
wait "$pid" 2>/dev/null
[ -e run.inv.partial ] || fail "the killed run left no work file (the test saw nothing)"

"$program" --headless --script run.script --transcript second.txt 2>/dev/null
code=$?
[ "$code" = 0 ] || fail "the second run ended with $code"
grep -q 'Inversion completed' second.txt || fail "the second run did not complete"
left=$(ls run.inv.partial* 2>/dev/null)
[ -z "$left" ] || fail "left beside the inverse model: $left"
[ -s run.inv ] || fail "no inverse model"
exit 0
