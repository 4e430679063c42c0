#!/usr/bin/env bash
# Runs the whole test suite (scripts/test) on a fresh clone of this repository several times in a row while
# twice as many busy processes as there are cores load the machine, and prints each run's result and time.
# The clone is built before the load starts (a build under such a load takes the better part of an hour and
# says nothing about the tests); scripts/test then finds nothing to build.
# Usage: bench/suite-under-load.sh [runs, default 3]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
work=$(mktemp -d)
busy=()
cleanup() {
  [ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2>/dev/null
  pkill -f "$work/" 2>/dev/null || true # a run cut short leaves its tests behind
  rm -rf "$work"
}
trap cleanup EXIT
git clone -q "$root" "$work/tamsel"
(cd "$work/tamsel" && scripts/setup && scripts/build >/dev/null)
cores=$(nproc)
for _ in $(seq $((cores * 2))); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done
echo "suite under load: $((cores * 2)) busy processes on $cores cores, $(git -C "$work/tamsel" rev-parse --short HEAD)"
failed=0
for run in $(seq "$runs"); do
  start=$(date +%s)
  if (cd "$work/tamsel" && scripts/test) >"$work/run$run.log" 2>&1; then result=passed; else result=FAILED; failed=1; fi
  summary=$(grep -E 'tests passed' "$work/run$run.log" || echo "no summary")
  echo "run $run: $result in $(($(date +%s) - start)) s · $summary · load $(cut -d' ' -f1-3 /proc/loadavg)"
  if [ "$result" != passed ]; then
    grep -E '^\s+[0-9]+ - ' "$work/run$run.log" | sed 's/^/  /'
    kept=$(mktemp /tmp/tamsel-suite-under-load-run$run.XXXXXX.log)
    cp "$work/run$run.log" "$kept" && echo "  the run's output is kept in $kept"
  fi
done
exit $failed
