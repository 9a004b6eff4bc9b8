#!/usr/bin/env bash
# Configures and builds one build tree.
#   scripts/build.sh            release build in build/ (-O2, no debug information)
#   scripts/build.sh asan       clang with address and undefined sanitizers in build-asan/,
#                               with coverage for libFuzzer, so it also builds the fuzz targets;
#                               the flight analysis libraries optimised (cmake/zk.cmake)
# Further arguments name the targets to build (default: everything).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true
jobs=${ZK_JOBS:-$(nproc)}
# A compiler cache, where one is installed, makes rebuilds of other trees cheap.
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
case "$kind" in
  release)
    dir="$root/build"
    # Optimised without debug information: a third less compile time, and the
    # package strips it anyway (the sanitizer tree keeps it for its reports).
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" "${launcher[@]}" >/dev/null ;;
  asan)
    dir="$root/build-asan"
    # Line tables are all a sanitizer report needs, and they compile and link
    # faster than full debug information.
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only" -DCMAKE_C_FLAGS_DEBUG="-gline-tables-only" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DZK_SANITIZE=ON -DZK_FUZZ=ON -DZK_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}"
