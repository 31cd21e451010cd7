#!/usr/bin/env bash
# Builds everything and runs every test. Extra arguments go to cmake, e.g.
#   ./test.sh -DKESTREL_SANITIZE=ON -B build-asan
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/tools/setup.sh" test
build="$here/build"
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -B) build=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
# Every test runs: the benchmarks' smoke tests too, whatever an earlier
# configuration of this build folder said (an argument can still turn it off).
cmake -S "$here" -B "$build" -G Ninja -DKESTREL_WERROR=ON -DKESTREL_BENCH=ON "${args[@]}" >/dev/null
cmake --build "$build"
# KESTREL_CTEST_EXCLUDE, when set, is a ctest -E pattern of tests this run
# leaves out (a test quarantined in one build, said where it is set).
exclude=()
[ -n "${KESTREL_CTEST_EXCLUDE:-}" ] && exclude=(-E "$KESTREL_CTEST_EXCLUDE")
cd "$build" && ctest --output-on-failure -j "$(nproc)" "${exclude[@]}"
