#!/usr/bin/env bash
# The layering check on small trees of its own: a clean one passes, and each
# include out of place fails it with a line that names the file.
set -uo pipefail
check="$1/scripts/check-layers.sh"
failures=0
tree() {
  local root
  root=$(mktemp -d)
  for room in link usb modem lang widgets params sites ops status ui; do mkdir -p "$root/src/$room"; done
  mkdir -p "$root/sim"
  echo "$root"
}
expect() {  # expect NAME STATUS PATTERN ROOT
  local out status
  out=$(bash "$check" "$4" 2>&1); status=$?
  if [ "$status" -ne "$2" ] || ! grep -q -- "$3" <<<"$out"; then
    echo "FAIL $1: status $status, output: $out"
    failures=$((failures + 1))
  fi
  rm -rf "$4"
}

root=$(tree)
printf '#include "link/Connection.h"\n#include <QString>\n' >"$root/src/params/A.cpp"
printf '#include "ops/Operations.h"\n#include "ui/FormMain.h"\n' >"$root/src/ui/B.cpp"
expect "a clean tree" 0 "every room includes only itself" "$root"

while IFS='|' read -r name file text pattern; do
  root=$(tree)
  mkdir -p "$(dirname "$root/$file")"
  printf '%s\n' "$text" >"$root/$file"
  [ "$name" = "a room not in the table" ] && mkdir -p "$root/src/extra"
  expect "$name" 1 "$pattern" "$root"
done <<'CASES'
params reaches up to the window|src/params/ControlCodec.cpp|#include "ui/SpinEdit.h"|ControlCodec.cpp:1: the room params includes ui
the status page reaches the window|src/status/S.h|#include "ui/MainController.h"|S.h:1: the room status includes ui
the core reaches the operations|src/link/L.cpp|#include "ops/Operations.h"|the room link includes ops
the core includes the toolkit|src/usb/U.cpp|#include <QObject>|the toolkit-free core includes the toolkit
the simulator reaches the window|sim/Sim.cpp|#include "ui/Batch.h"|the room sim includes ui
the site store reaches the operations|src/sites/S.cpp|#include "ops/Notifications.h"|the room sites includes ops
a room not in the table|src/extra/E.cpp|#include "link/Crc16.h"|the room extra is not in the table
CASES
[ "$failures" -eq 0 ] && echo "check-layers-test: every case held"
exit $((failures > 0))
