#!/usr/bin/env bash
# The program gives OpenMP the passive wait policy before the runtime reads its environment,
# unless the user chose a policy or a spin count. The runtime shows what it took (its spin
# count: 0 when passive) when asked to display its environment, once for every start of the
# program image (it may start itself again for the dense library's kernels): the last runs.
set -u
program="$1"; work="$2"
rm -rf "$work" && mkdir -p "$work/c" && cd "$work" && : > empty.script
export KELVORA_DRIVES="C=$work/c" XDG_CACHE_HOME="$work/cache"
failed=0
check() {
  local want="$1"; shift
  local got
  got=$(env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT "$@" OMP_DISPLAY_ENV=verbose \
        "$program" --headless --script empty.script 2>&1 >/dev/null | grep -o "GOMP_SPINCOUNT = '[0-9]*'" | tail -n 1)
  [ "$got" = "GOMP_SPINCOUNT = '$want'" ] || { echo "with '$*': $got, expected $want"; failed=1; }
}
check 0
check 30000000000 OMP_WAIT_POLICY=active
check 5000 GOMP_SPINCOUNT=5000
exit $failed
