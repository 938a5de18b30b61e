#!/usr/bin/env bash
# Builds the picture loader's fuzz target with clang and runs it.
#
#   fuzz/run.sh SECONDS [libFuzzer options...]
#
# Everything goes to BUILD/fuzz/ (BUILD: the build folder, default build).
# The seeds in fuzz/corpus/ are read, never written: new inputs go to
# BUILD/fuzz/corpus/, findings to BUILD/fuzz/artifacts/.  FUZZ_JOBS=N runs N
# processes in parallel (their logs in BUILD/fuzz/logs/).  Ends with the line
# "fuzz findings: N"; exits non-zero when the build fails or the fuzzer
# reports a finding.
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS [libFuzzer options...]}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
case ${BUILD:-build} in
  /*) build=${BUILD}/fuzz ;;
  *) build=$root/${BUILD:-build}/fuzz ;;
esac
jobs=${FUZZ_JOBS:-1}

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

mkdir -p "$build/corpus" "$build/artifacts" "$build/logs"
rm -f "$build"/artifacts/crash-* "$build"/artifacts/leak-* "$build"/artifacts/timeout-* "$build"/artifacts/oom-*

options=(-max_total_time="$seconds" -max_len=40000 -timeout=10 -rss_limit_mb=4096
         -artifact_prefix="$build/artifacts/" -print_final_stats=1)
if [ "$jobs" -gt 1 ]; then
  options+=(-jobs="$jobs" -workers="$jobs")
fi

status=0
(cd "$build/logs" && "$build/picture_fuzz" "${options[@]}" "$@" "$build/corpus" "$root/fuzz/corpus") || status=$?

findings=$(find "$build/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
echo "fuzz findings: $findings"
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
  echo "fuzz/run.sh: the fuzzer reported a finding (exit $status, $findings file(s) in $build/artifacts)" >&2
  [ "$jobs" -gt 1 ] && echo "fuzz/run.sh: see the logs in $build/logs" >&2
  exit 1
fi
echo "fuzz/run.sh: no findings in ${seconds}s"
