#!/usr/bin/env bash
# The processor time the program uses while it waits for a module that is not
# there: it starts with no module (offscreen, a fresh configuration folder),
# is left 5 s to settle, then its user and system time over SECONDS is read
# from /proc. Usage: bench/idle-cost.sh [BINARY] [SECONDS]
set -euo pipefail
bin=${1:-build/src/ui/varnex}
secs=${2:-60}
home=$(mktemp -d)
HOME=$home XDG_CONFIG_HOME=$home QT_QPA_PLATFORM=offscreen "$bin" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$home"' EXIT
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
sleep 5
a=$(ticks)
sleep "$secs"
b=$(ticks)
awk -v t="$(( b - a ))" -v hz="$(getconf CLK_TCK)" -v s="$secs" \
  'BEGIN { printf "%.2f s of processor time in %d s idle (%.2f%% of one core)\n", t / hz, s, 100 * t / hz / s }'
