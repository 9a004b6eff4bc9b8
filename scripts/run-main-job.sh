#!/usr/bin/env bash
# The main job, end to end: the Flytec/Braeuniger instrument emulator offers a
# real flight on a pseudo-terminal, zentrak downloads it headless exactly as it
# would from an instrument, saves the instrument's IGC file, and prints the
# flight's statistics.
#   scripts/run-main-job.sh [FLIGHT.igc]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" release zentrak zentrak-sim

flight=${1:-$root/../shared/flights/d3p.igc}
[ -f "$flight" ] || { echo "No flight file: $flight" >&2; exit 1; }
out=${ZK_OUT:-$root/out}
mkdir -p "$out"
work=$(mktemp -d /tmp/zentrak-main.XXXXXX)
sim_pid=
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

echo "== Emulated IQ Compeo offering $(basename "$flight")"
ZK_FLYTEC_FLIGHTS="$flight" "$root/build/sim/zentrak-sim" --instrument flytec --link "$work/gps" &
sim_pid=$!
for _ in $(seq 50); do [ -e "$work/gps" ] && break; sleep 0.1; done

echo "== Download (headless batch run)"
set +e
"$root/build/shell/zentrak" /GPS=IQCOMPEO "/COM=$work/gps" "/IGC_LOG=$out/" /TRACK=0 /TIMEOUT=5 /EXIT /WIN=0
code=$?
set -e
echo "exit code $code"
[ "$code" -eq 0 ] || exit "$code"
saved=$(ls -t "$out"/*.igc | head -n 1)
echo "saved $saved"

echo "== Flight statistics"
"$root/build/shell/zentrak" --stats "$saved"
