#!/usr/bin/env bash
# The main job: builds the program, then runs what the program can do so far.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" release
echo "Zentrak is built in $root/build; the instrument download arrives with the emulator."
