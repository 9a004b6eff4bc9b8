#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds the normal and the
# sanitizer configuration, and runs every test in both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
[ -f "$root/tests/node/package.json" ] && (cd "$root/tests/node" && npm install --no-audit --no-fund --silent)
jobs=${ZK_JOBS:-$(nproc)}
# Most tests wait on emulated serial lines rather than compute, so more of
# them run at once than there are processors.
test_jobs=${ZK_TEST_JOBS:-$((jobs * 3))}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp}
status=0
for kind in release asan; do
  echo "== $kind build"
  bash "$root/scripts/build.sh" "$kind"
  dir="$root/build"; [ "$kind" = asan ] && dir="$root/build-asan"
  echo "== $kind tests"
  (cd "$dir" && ctest --output-on-failure -j "$test_jobs" --timeout 600) || status=1
done
# Every fuzz target of fuzz/ for a few seconds on its seeds; a finding fails the run.
echo "== fuzz"
ZK_FUZZ_BUILD="$root/build-asan" bash "$root/scripts/fuzz.sh" all "${ZK_FUZZ_SECONDS:-8}" || status=1
# The Debian package of the normal build, installed and checked (skips unless root).
echo "== package"
bash "$root/scripts/package-test.sh" "$root/build" || status=1
exit $status
