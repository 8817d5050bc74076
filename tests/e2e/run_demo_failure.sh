#!/usr/bin/env bash
# scripts/run-demo with programs that fail as the demo can fail (a script line that cannot
# run, a crash, no program at all): it shows the transcript, exits non-zero and says why.
set -u
run_demo="$1"; work="$2"
rm -rf "$work" && mkdir -p "$work"
cat > "$work/failing_line" <<'END'
#!/bin/sh
echo "[desktop] headless" | tee transcript.txt >&2
echo '[script] failed: line 9: no file chooser is open for "file demo_survey.inv"' | tee -a transcript.txt >&2
echo "Cannot run the script demo.script" >&2
exit 3
END
cat > "$work/crashing" <<'END'
#!/bin/sh
echo "[menu] Data set inversion" | tee transcript.txt >&2
kill -SEGV $$
END
chmod +x "$work/failing_line" "$work/crashing"
failed=0
check() {
  local program="$1"; shift
  local output code
  output="$("$run_demo" "$work/$program" "$work/run_$program" 2>&1)"; code=$?
  if [ "$code" -eq 0 ]; then echo "run-demo with $program: exit code 0"; failed=1; fi
  for want in "$@"; do
    grep -qF -- "$want" <<< "$output" || { echo "run-demo with $program does not say: $want"; failed=1; }
  done
  [ $failed -eq 0 ] || { echo "--- output"; echo "$output"; }
}
check failing_line "--- transcript" '[script] failed: line 9: no file chooser is open' \
  "the demo FAILED" "a line of the demo script failed (exit code 3)" \
  "the program printed: Cannot run the script demo.script" "demo_model.png was not written"
check crashing "[menu] Data set inversion" "ended by signal 11 (SEGV)"
check no_such_program "the demo FAILED: no program at $work/no_such_program"
exit $failed
