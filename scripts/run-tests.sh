#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds the normal and the
# sanitizer configuration, and runs every test in both.
#
# Most tests wait on emulated serial lines rather than compute, so the
# sanitizer tree builds at the lowest priority while the normal tree's tests
# and the package check run, and the fuzz slice (one process at a time) runs
# beside the sanitizer tree's tests. The fuzz slice keeps its normal priority:
# libFuzzer counts an input that takes ten seconds of wall clock as a hang.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
[ -f "$root/tests/node/package.json" ] && (cd "$root/tests/node" && npm install --no-audit --no-fund --silent)
jobs=${ZK_JOBS:-$(nproc)}
# More tests at once than there are processors, for the same reason.
test_jobs=${ZK_TEST_JOBS:-$((jobs * 3))}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp}
logs=$(mktemp -d /tmp/zk-tests-XXXXXX)
status=0
start=$SECONDS
stamp() { echo "== $1 ($((SECONDS - start)) s)"; }

# Runs a command in the background, its output in a log.
background() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
}

# Waits for a background command and shows its log; false when it failed.
finish() {
  local pid=$1 log=$2 what=$3
  local rc=0
  wait "$pid" || rc=$?
  stamp "$what (output follows)"
  cat "$log"
  return $rc
}

stamp "release build"
bash "$root/scripts/build.sh" release

background "$logs/asan-build.log" nice -n 19 bash "$root/scripts/build.sh" asan
asan_build=$!

stamp "release tests"
(cd "$root/build" && ctest --output-on-failure -j "$test_jobs" --timeout 600) || status=1
# The Debian package of the normal build, installed and checked (skips unless root).
stamp "package"
bash "$root/scripts/package-test.sh" "$root/build" || status=1

if finish "$asan_build" "$logs/asan-build.log" "asan build"; then
  # Every fuzz target of fuzz/ for a few seconds on its seeds; a finding fails the run.
  background "$logs/fuzz.log" env ZK_FUZZ_BUILD="$root/build-asan" \
    bash "$root/scripts/fuzz.sh" all "${ZK_FUZZ_SECONDS:-8}"
  fuzz=$!
  stamp "asan tests"
  (cd "$root/build-asan" && ctest --output-on-failure -j "$test_jobs" --timeout 600) || status=1
  finish "$fuzz" "$logs/fuzz.log" "fuzz" || status=1
else
  echo "the sanitizer build failed: its tests and the fuzz slice did not run" >&2
  status=1
fi
rm -rf "$logs"
stamp "done, exit $status"
exit $status
