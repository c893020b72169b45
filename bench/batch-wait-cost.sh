#!/usr/bin/env bash
# The processor time batch mode uses while it waits for a module that is not
# there: `varnex --batch read` with no module (the real backend, offscreen, a
# fresh configuration folder) waits 5 s for one, then exits with status 3.
# Every thread's time on a processor is read from /proc (in nanoseconds) once
# the wait has begun and again 4 s later, so the program's start is left out.
# Usage: bench/batch-wait-cost.sh [BINARY]
set -euo pipefail
bin=${1:-build/src/ui/varnex}
secs=4
home=$(mktemp -d)
HOME=$home XDG_CONFIG_HOME=$home QT_QPA_PLATFORM=offscreen "$bin" --batch read >/dev/null 2>"$home/err" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$home"' EXIT
# Nanoseconds on a processor, summed over the program's threads.
cpu() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%.0f\n", t }'; }
now() { date +%s%N; }
for _ in $(seq 200); do
  grep -q 'waiting for the module' "$home/err" && break
  sleep 0.025
done
grep -q 'waiting for the module' "$home/err" || { echo "batch-wait-cost: the run never began to wait" >&2; exit 1; }
a=$(cpu); ta=$(now)
sleep "$secs"
b=$(cpu); tb=$(now)
status=0
wait "$pid" || status=$?
trap 'rm -rf "$home"' EXIT
[ "$status" -eq 3 ] || { echo "batch-wait-cost: the run ended with status $status, not 3" >&2; cat "$home/err" >&2; exit 1; }
awk -v t="$(( b - a ))" -v w="$(( tb - ta ))" \
  'BEGIN { printf "%.1f ms of processor time in %.2f s of waiting for a module (%.2f%% of one core)\n",
           t / 1e6, w / 1e9, 100 * t / w }'
