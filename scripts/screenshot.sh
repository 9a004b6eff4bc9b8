#!/usr/bin/env bash
# Starts the program under a virtual X display with the test track loaded and
# saves a picture of the main window.
#   scripts/screenshot.sh [out.png] [zentrak binary]
# Uses a throw-away settings folder, so the user's settings stay untouched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build/zentrak.png}")
bin=${2:-$root/build/shell/zentrak}
[ -x "$bin" ] || { echo "no program at $bin (run scripts/build.sh first)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (apt-get install xvfb)" >&2; exit 1; }
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
rm -f "$out"
XDG_CONFIG_HOME="$config" ZENTRAK_TEST_TRACK=1 ZENTRAK_SCREENSHOT="$out" \
  timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" "$bin" >/dev/null 2>&1 || true
[ -s "$out" ] || { echo "no picture written" >&2; exit 1; }
echo "$out"
