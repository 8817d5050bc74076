# Sourced by the shell tests that kill the program while it writes a file (every write of a new
# file slowed by the preloaded library, KELVORA_WRITE_DELAY_US).
#   kill_in_write PID FOLDER NAME
# waits until a new file for NAME stands in FOLDER (NAME.partial..., or the hidden
# .NAME.partial.new...), or the process has ended, and kills the process a moment later, in
# the middle of that file's first write. The names it saw are left in `seen`.
kill_in_write() {
  local pid=$1 folder=$2 name=$3
  seen=""
  for _ in $(seq 1 600); do
    seen=$(ls -A "$folder" | grep "^\.\{0,1\}$name\.partial")
    [ -n "$seen" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  sleep 0.3
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
