#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ (clang, address and undefined sanitizers).
#   scripts/fuzz.sh [TARGET|all] [SECONDS]      default: all targets, 600 s each
# Builds build-fuzz/ (optimised, for long runs), writes the seed corpora from
# ../shared/flights, our own writers and the emulators, then fuzzes each target
# for SECONDS. With ZK_FUZZ_BUILD=<dir> an already configured tree with the
# fuzz targets is used instead (the test run passes build-asan/, which has
# them, so that CI compiles no third tree). Exits 1 on any finding; the
# input that failed is left as build-fuzz/findings/<target>/crash-* (or leak-,
# timeout-, oom-) for a regression case. ZK_FUZZ_TIMEOUT (seconds, default 10)
# is how long one input may take before it counts as a hang; raise it when the
# machine is busy with other work, as the clock is the wall clock.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-all}
seconds=${2:-600}
jobs=${ZK_JOBS:-$(nproc)}
dir=${ZK_FUZZ_BUILD:-$root/build-fuzz}
shared=${ZK_SHARED_DIR:-$root/../shared}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed (apt-get install clang)" >&2
  exit 2
fi
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
if [ -z "${ZK_FUZZ_BUILD:-}" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZK_FUZZ=ON \
    -DZK_BUILD_SHELL=OFF -DZK_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
fi
if [ "$target" = all ]; then
  cmake --build "$dir" -j "$jobs" --target zk_fuzz_all
  targets=$(sed -n 's/^zk_fuzz_target(\([a-z_0-9]*\).*/\1/p' "$root/fuzz/CMakeLists.txt")
else
  cmake --build "$dir" -j "$jobs" --target "zk_fuzz_$target" zk_fuzz_make_seeds
  targets=$target
fi
corpus="$dir/corpus"
flights=()
for f in "$shared"/flights/*.igc; do [ -f "$f" ] && flights+=("$f"); done
[ ${#flights[@]} -gt 0 ] || { echo "fuzz: no flights in $shared/flights" >&2; exit 2; }
"$dir/fuzz/zk_fuzz_make_seeds" "$corpus/seeds" "${flights[@]}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in $targets; do
  work="$corpus/$t"
  findings="$dir/findings/$t"
  mkdir -p "$work" "$findings" "$corpus/seeds/$t"
  log="$dir/findings/$t.log"
  echo "== fuzz $t for ${seconds}s"
  # Errors of the readers go to standard error as message boxes; only the
  # summary and any finding are shown.
  if "$dir/fuzz/zk_fuzz_$t" "$work" "$corpus/seeds/$t" -max_total_time="$seconds" -max_len=65536 \
       -timeout="${ZK_FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/   $t /" || true
  else
    echo "fuzz: $t found a fault; input in $findings/, log $log" >&2
    grep -E 'ERROR|SUMMARY|==[0-9]+==|runtime error' "$log" | head -20 >&2 || true
    status=1
  fi
done
exit $status
