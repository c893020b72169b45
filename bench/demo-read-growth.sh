#!/usr/bin/env bash
# How much one demo process grows over many reads: `varnex --batch --demo`
# reading the simulated module again and again (offscreen, a fresh
# configuration folder). The resident size is read from /proc once 10 reads
# are done, so the start and the first read's caches are left out, and again
# once READS more are done; 20 further reads keep the process alive while the
# second look is taken. Usage: bench/demo-read-growth.sh [READS [BINARY]]
set -euo pipefail
reads=${1:-1000}
bin=${2:-build/src/ui/varnex}
home=$(mktemp -d)
steps=()
for _ in $(seq $(( reads + 30 ))); do steps+=(read); done
HOME=$home XDG_CONFIG_HOME=$home QT_QPA_PLATFORM=offscreen "$bin" --batch --demo "${steps[@]}" >/dev/null 2>"$home/err" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$home"' EXIT
done_reads() { grep -c '^varnex: read: Read 205 of 205' "$home/err" || true; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' /proc/"$pid"/status; }
wait_for() {
  while [ "$(done_reads)" -lt "$1" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "demo-read-growth: the run ended after $(done_reads) reads" >&2; cat "$home/err" >&2; exit 1; }
    sleep 0.01
  done
}
wait_for 10
a=$(rss_kib); ta=$(date +%s%N)
wait_for $(( reads + 10 ))
b=$(rss_kib); tb=$(date +%s%N)
status=0
wait "$pid" || status=$?
trap 'rm -rf "$home"' EXIT
[ "$status" -eq 0 ] || { echo "demo-read-growth: the run ended with status $status" >&2; tail -3 "$home/err" >&2; exit 1; }
awk -v a="$a" -v b="$b" -v n="$reads" -v w="$(( tb - ta ))" \
  'BEGIN { printf "resident %.1f MiB after 10 reads, %.1f MiB after %d more (%.2f s): %+.1f MiB, %.1f KiB a read\n",
           a / 1024, b / 1024, n, w / 1e9, (b - a) / 1024, (b - a) / n }'
