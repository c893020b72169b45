#!/usr/bin/env bash
# Checks the desktop metadata, the manual page and the shell completion: each
# valid for its tool, and the last two naming every batch step and option the
# program's own usage names. Usage: check-metadata.sh SOURCE_DIR VARNEX_BINARY
set -euo pipefail
src=$1
bin=$2
fail=0
problem() { echo "check-metadata: $*" >&2; fail=1; }

desktop-file-validate "$src/packaging/varnex.desktop" || problem "the desktop entry is not valid"
appstreamcli validate --no-net "$src/packaging/varnex.metainfo.xml" >/dev/null || problem "the metainfo is not valid"
# The file type: a settings file is ours by its content, another INI file not.
mime=$(mktemp -d)
trap 'rm -rf "$mime"' EXIT
mkdir -p "$mime/mime/packages"
cp "$src/packaging/varnex-mime.xml" "$mime/mime/packages/varnex.xml"
if XDG_DATA_HOME="$mime" update-mime-database "$mime/mime" 2>"$mime/errors" && [ ! -s "$mime/errors" ]; then
  printf '[Settings]\r\nedCID1=1130\r\n' >"$mime/site.ini"
  printf '[General]\nname=x\n' >"$mime/other.ini"
  typeof() { XDG_DATA_HOME="$mime" XDG_DATA_DIRS="$mime:/usr/share" gio info -a standard::content-type "$1" |
             awk '/content-type/ {print $2}'; }
  [ "$(typeof "$mime/site.ini")" = application/x-varnex-settings ] || problem "a settings file is not typed as one"
  [ "$(typeof "$mime/other.ini")" != application/x-varnex-settings ] || problem "another INI file is claimed"
  grep -q '^MimeType=application/x-varnex-settings;' "$src/packaging/varnex.desktop" ||
    problem "the desktop entry does not open settings files"
else
  problem "the file type package is not valid: $(cat "$mime/errors")"
fi
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$src/packaging/varnex.1" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || problem "the manual page has warnings: $warnings"
bash -n "$src/packaging/varnex.bash-completion" || problem "the completion is no valid bash"

usage=$(QT_QPA_PLATFORM=offscreen "$bin" --help)
steps=$(sed -n '/^Batch mode runs/,/^$/p' <<<"$usage" | awk '/^  [a-z]/ {print $1}')
options=$(grep -o -- '--[a-z-]*' <<<"$usage" | sort -u)
[ -n "$steps" ] || problem "no steps found in the usage"
for step in $steps; do
  grep -qw -- "$step" "$src/packaging/varnex.bash-completion" || problem "the completion lacks the step $step"
  grep -q -- "^\.B.* $step\|^\.B $step" "$src/packaging/varnex.1" || problem "the manual page lacks the step $step"
done
for option in $options; do
  grep -q -- "$option" "$src/packaging/varnex.bash-completion" || problem "the completion lacks the option $option"
  grep -q -- "${option//-/\\\\-}" "$src/packaging/varnex.1" || problem "the manual page lacks the option $option"
done
# Every exit status the usage names is in the manual page.
for status in $(grep -o '\b[0-9]\{1,3\} [a-z]' <<<"$(sed -n '/^Exit status/,$p' <<<"$usage")" | awk '{print $1}'); do
  grep -q "^\.B.*\b$status\b" "$src/packaging/varnex.1" || problem "the manual page lacks the exit status $status"
done
exit $fail
