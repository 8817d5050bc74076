#!/usr/bin/env bash
# --help lists every option the README gives and --version prints the program's title and
# version; both end with 0 at once, without starting the program (no desktop, no buffer folder).
#   help_and_version.sh KELVORA README WORK_FOLDER
set -u
program="$1"; readme="$2"; work="$3"
rm -rf "$work" && mkdir -p "$work/c"
export KELVORA_DRIVES="C=$work/c" XDG_CACHE_HOME="$work/cache"
failed=0
help=$("$program" --help 2>"$work/help.err"); code=$?
[ "$code" = 0 ] || { echo "--help ended with $code"; failed=1; }
for option in $(grep -o -- '--[a-z][a-z-]*' "$readme" | sort -u); do
  printf '%s\n' "$help" | grep -q -- "^ *$option\b" || { echo "--help does not list $option"; failed=1; }
done
version=$("$program" --headless --version 2>"$work/version.err"); code=$?
[ "$code" = 0 ] || { echo "--version ended with $code"; failed=1; }
printf '%s\n' "$version" | head -n 1 | grep -qE '^Tellumapx64 ver\. [0-9]+\.[0-9]+\.[0-9]+$' ||
  { echo "--version printed: $version"; failed=1; }
[ ! -s "$work/help.err" ] && [ ! -s "$work/version.err" ] || { echo "the program started:"; cat "$work"/*.err; failed=1; }
[ -z "$(ls -A "$work/c")" ] || { echo "the program made its buffer folder"; failed=1; }
exit $failed
