#!/usr/bin/env bash
# Wall time of our IGC to KML conversion (/IGC2KML: parse, statistics, the seven
# optimised courses, signed logbook) and of `--stats`, each against gpsbabel's
# plain IGC to KML conversion of the same flight, over the shared real flights.
#   bench/kml/igc2kml_vs_gpsbabel.sh [zentrak binary] [flights dir] [runs]
# Runs alternate (ours, gpsbabel, ours, ...) and the best of `runs` counts for
# each. Prints per-flight ratios, their median and worst, and the peak RSS.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
zentrak=$(realpath "${1:-$root/build/shell/zentrak}")
flights=$(realpath "${2:-$root/../shared/flights}")
runs=${3:-3}
command -v gpsbabel >/dev/null || { echo "gpsbabel is not installed" >&2; exit 2; }
[[ -x $zentrak ]] || { echo "no program at $zentrak" >&2; exit 2; }
have_time=0
[[ -x /usr/bin/time ]] && have_time=1

shopt -s nullglob
flight_files=("$flights"/*.igc)
((${#flight_files[@]})) || { echo "no .igc files in $flights" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Settings stay out of the user's home: the run reads them from here.
export HOME=$work/home
mkdir -p "$HOME"
export QT_QPA_PLATFORM=offscreen

now_ns() { date +%s%N; }

# timed <rss file> <command...>: prints the wall time in microseconds; the
# peak RSS in kB goes to the rss file.
timed() {
    local rss=$1
    shift
    local t0 t1
    if ((have_time)); then
        t0=$(now_ns)
        /usr/bin/time -f '%M' -o "$rss" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
        t1=$(now_ns)
    else
        t0=$(now_ns)
        "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
        t1=$(now_ns)
        echo 0 >"$rss"
    fi
    echo $(((t1 - t0) / 1000))
}

# One ratio per line in each of these; the summary sorts them.
: >"$work/ratios.kml"
: >"$work/ratios.stats"
peak_kml=0
peak_stats=0
printf '%-36s %9s %9s %9s %7s %7s %8s\n' flight 'babel_ms' 'kml_ms' 'stats_ms' 'kml/b' 'stats/b' 'rss_kB'
for igc in "${flight_files[@]}"; do
    name=$(basename "$igc" .igc)
    dir=$work/$name
    mkdir -p "$dir"
    cp "$igc" "$dir/$name.igc"
    best_babel=0 best_kml=0 best_stats=0 rss=0
    for ((r = 0; r < runs; ++r)); do
        # A fresh output each run: the conversion never finds its target.
        rm -f "$dir/$name.kml" "$dir/babel.kml"
        t=$(timed "$work/rss" "$zentrak" "/IGC2KML=$dir/$name" /WIN=0)
        [[ -s $dir/$name.kml ]] || { echo "no KML written for $name" >&2; exit 1; }
        ((best_kml == 0 || t < best_kml)) && best_kml=$t
        m=$(tail -n1 "$work/rss"); ((m > rss)) && rss=$m; ((m > peak_kml)) && peak_kml=$m

        t=$(timed "$work/rss" gpsbabel -i igc -f "$dir/$name.igc" -o kml -F "$dir/babel.kml")
        ((best_babel == 0 || t < best_babel)) && best_babel=$t

        t=$(timed "$work/rss" "$zentrak" --stats "$dir/$name.igc")
        ((best_stats == 0 || t < best_stats)) && best_stats=$t
        m=$(tail -n1 "$work/rss"); ((m > rss)) && rss=$m; ((m > peak_stats)) && peak_stats=$m
    done
    kml_ratio=$(awk -v a="$best_kml" -v b="$best_babel" 'BEGIN { printf "%.3f", a / b }')
    stats_ratio=$(awk -v a="$best_stats" -v b="$best_babel" 'BEGIN { printf "%.3f", a / b }')
    echo "$kml_ratio $name" >>"$work/ratios.kml"
    echo "$stats_ratio $name" >>"$work/ratios.stats"
    printf '%-36s %9.1f %9.1f %9.1f %7s %7s %8s\n' "$name" "$(awk -v t="$best_babel" 'BEGIN{print t/1000}')" \
        "$(awk -v t="$best_kml" 'BEGIN{print t/1000}')" "$(awk -v t="$best_stats" 'BEGIN{print t/1000}')" \
        "$kml_ratio" "$stats_ratio" "$rss"
done

summary() {
    sort -n "$1" | awk -v what="$2" '
        { r[NR] = $1; n[NR] = $2 }
        END {
            median = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
            printf "%-8s median %.3f  worst %.3f (%s)  over %d flights\n", what, median, r[NR], n[NR], NR
        }'
}
echo
summary "$work/ratios.kml" IGC2KML
summary "$work/ratios.stats" --stats
if ((have_time)); then
    echo "peak RSS: IGC2KML $peak_kml kB, --stats $peak_stats kB"
else
    echo "peak RSS: not measured (/usr/bin/time missing)"
fi
