#!/bin/sh
# Starts the program with --demo on a display of its own, with a session bus
# and the accessibility bus, and prints what a screen reader finds of it
# (scripts/a11y-bus-check.py). A check by hand: not part of the tests.
# Usage: scripts/a11y-bus-check.sh [BUILD_DIR]
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
program=$(cd "$build" && pwd)/src/ui/varnex
exec dbus-run-session -- sh -c '
  set -eu
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  sleep 1
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
  xvfb-run -a -s "-screen 0 1280x1024x24" sh -c "
    \"$1\" --demo &
    pid=\$!
    /usr/bin/python3 \"$2\" Varnex
    kill \$pid
  "
' sh "$program" "$here/a11y-bus-check.py"
