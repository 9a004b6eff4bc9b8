#!/usr/bin/env bash
# Whole-process time of `zentrak --score RULES flight.igc` (start, read, every
# course type of the rule set, JSON out) over the shared real flights, for
# each rule set: the best of `runs` per flight, then the median and the worst.
#   bench/contest/score_flights.sh [zentrak binary] [flights dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
zentrak=$(realpath "${1:-$root/build/shell/zentrak}")
flights=$(realpath "${2:-$root/../shared/flights}")
runs=${3:-3}
[[ -x $zentrak ]] || { echo "no program at $zentrak" >&2; exit 2; }
shopt -s nullglob
flight_files=("$flights"/*.igc)
((${#flight_files[@]})) || { echo "no .igc files in $flights" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME"

for rules in xcontest ffvl xcleague; do
    : >"$work/times"
    for igc in "${flight_files[@]}"; do
        best=0
        for ((r = 0; r < runs; ++r)); do
            t0=$(date +%s%N)
            "$zentrak" --score "$rules" "$igc" >/dev/null || { echo "failed: $rules $igc" >&2; exit 1; }
            t=$((($(date +%s%N) - t0) / 1000))
            ((best == 0 || t < best)) && best=$t
        done
        echo "$best $(basename "$igc" .igc)" >>"$work/times"
    done
    sort -n "$work/times" | awk -v what="$rules" '
        { t[NR] = $1 / 1000; n[NR] = $2 }
        END {
            median = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
            printf "%-9s median %7.1f ms  worst %7.1f ms (%s)  over %d flights\n", what, median, t[NR], n[NR], NR
        }'
done
