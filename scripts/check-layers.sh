#!/usr/bin/env bash
# Fails when a room of the source includes one above it. Each room may include
# itself and the rooms named beside it, nothing else; the toolkit-free core
# (link, usb, modem) includes no Qt header either.
#
#   link                                   connections, protocol (no Qt)
#   usb, modem, lang                       on link
#   widgets                                our own input fields (Qt only)
#   params                                 the catalogue, files, transfer
#   sites                                  the site store (Qt SQL, no widgets)
#   ops                                    the device session, the operations, notifications, the site recorder
#   status                                 the status page's behaviour
#   ui                                     the window, its wiring, batch mode, start-up
#   sim                                    the simulated module and modem, beside the program
set -euo pipefail
src=${1:-$(dirname "$0")/..}
declare -A may=(
  [link]="link"
  [usb]="link usb"
  [modem]="link modem"
  [lang]="link lang"
  [widgets]="widgets"
  [params]="link lang widgets params"
  [sites]="link lang sites"
  [ops]="link usb modem lang widgets params sites ops"
  [status]="link usb modem lang widgets params sites ops status"
  [ui]="link usb modem lang widgets params sites ops status ui sim"
  [sim]="link usb modem params sim"
)
problems=0
for room in "${!may[@]}"; do
  if [ "$room" = sim ]; then dir="$src/sim"; else dir="$src/src/$room"; fi
  [ -d "$dir" ] || { echo "check-layers: no room $room at $dir"; problems=$((problems + 1)); continue; }
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$text")
    case " ${may[$room]} " in
      *" $target "*) ;;
      *) echo "check-layers: $file:$line: the room $room includes $target, which is above it or beside it"
         problems=$((problems + 1)) ;;
    esac
  done < <(grep -rnE '^#include "[a-z]+/' "$dir" --include='*.cpp' --include='*.h' || true)
done
for room in link usb modem; do
  while IFS= read -r hit; do
    echo "check-layers: $hit: the toolkit-free core includes the toolkit"
    problems=$((problems + 1))
  done < <(grep -rnE '^#include <Q' "$src/src/$room" --include='*.cpp' --include='*.h' || true)
done
# Every room of src/ is in the table.
for dir in "$src"/src/*/; do
  room=$(basename "$dir")
  [ -n "${may[$room]+x}" ] || { echo "check-layers: the room $room is not in the table"; problems=$((problems + 1)); }
done
if [ "$problems" -ne 0 ]; then
  echo "check-layers: $problems include(s) out of place"
  exit 1
fi
echo "check-layers: every room includes only itself and the rooms beneath it"
