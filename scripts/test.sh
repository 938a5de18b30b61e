#!/usr/bin/env bash
# What `make test` runs once both targets are built: the CTest groups of the
# host build by label, the host tests again in the sanitizer build, and the
# fuzzer; each group's output goes to BUILD/test-logs/ and is shown only for
# what failed.  Ends with one line per group and a total.
#
#   scripts/test.sh [BUILD] [JOBS] [FUZZ_SECONDS]
set -uo pipefail

cd "$(dirname "$0")/.." || exit 2
build=${1:-build}
jobs=${2:-$(nproc)}
fuzz_seconds=${3:-60}
logs=$build/test-logs
mkdir -p "$logs"
rm -f "$logs"/*.log

# Groups: the label, the build folder, the name in the summary.  A label no
# test carries (yet) is left out.
groups=(
  "host|$build/host|host"
  "dosbox|$build/host|DOSBox"
  "qemu|$build/host|QEMU"
  "dosboxx|$build/host|DOSBox-X"
  "bochs|$build/host|Bochs"
  "web|$build/host|web page"
  "host|$build/asan|sanitizers"
)
# powercut: the power-cut sweep alone (make test-powercut); its cases carry
# qemu as well and so run here in the QEMU group.
# modes: make test-modes, every picture of MODETEST.COM on every machine, not run here either.
labelled='^(host|dosbox|qemu|dosboxx|bochs|web|powercut|modes)$'

summary=()
failed_any=0
total_passed=0 total_failed=0
start_all=$SECONDS

count_tests() {  # BUILD_DIR CTEST_ARGS...: how many tests the selection holds
  local dir=$1
  shift
  (cd "$dir" && ctest -N "$@" 2>/dev/null) | sed -n 's/^Total Tests: //p'
}

# Runs one ctest selection; appends its summary line.
run_group() {
  local name=$1 dir=$2 log=$3
  shift 3
  local n
  n=$(count_tests "$dir" "$@")
  [ "${n:-0}" -gt 0 ] || return 0
  echo "$name: $n tests ..."
  local t0=$SECONDS status=0
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") >"$log" 2>&1 || status=$?
  local secs=$((SECONDS - t0))
  local line failed passed
  line=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
  failed=$(sed -nE 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/p' <<<"$line")
  failed=${failed:-$n}
  passed=$((n - failed))
  if [ "$status" -ne 0 ]; then
    failed_any=1
    # The output of the failed tests and CTest's list of them.
    grep -vE '^ *([0-9]+/[0-9]+ Test +#[0-9]+: .* Passed |Start +[0-9]+: )' "$log"
    echo "($name: the whole log is $log)"
  fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  summary+=("$(printf '%-11s %4d passed, %d failed (%d s)' "$name" "$passed" "$failed" "$secs")")
}

for g in "${groups[@]}"; do
  IFS='|' read -r label dir name <<<"$g"
  run_group "$name" "$dir" "$logs/$name.log" -L "^$label\$"
done
# Tests without any of the labels above would otherwise go unrun.
run_group "unlabelled" "$build/host" "$logs/unlabelled.log" -LE "$labelled"

echo "fuzz: $fuzz_seconds s of libFuzzer on the picture loader ..."
fuzz_status=0
BUILD=$build fuzz/run.sh "$fuzz_seconds" >"$logs/fuzz.log" 2>&1 || fuzz_status=$?
findings=$(sed -n 's/^fuzz findings: //p' "$logs/fuzz.log" | tail -n 1)
findings=${findings:-0}  # none counted: the build or the run failed first
if [ "$fuzz_status" -ne 0 ]; then
  failed_any=1
  tail -n 40 "$logs/fuzz.log"
  echo "(fuzz: the whole log is $logs/fuzz.log)"
fi
fuzz_line=$(printf '%-11s %4d s, %d findings' fuzz "$fuzz_seconds" "$findings")
[ "$fuzz_status" -ne 0 ] && [ "$findings" -eq 0 ] && fuzz_line+=" (the fuzz build or run failed)"
summary+=("$fuzz_line")

elapsed=$((SECONDS - start_all))
echo
printf '%s\n' "${summary[@]}"
printf '%-11s %4d passed, %d failed, %d fuzz findings (tests and fuzzing: %d min %02d s)\n' total "$total_passed" "$total_failed" \
  "$findings" $((elapsed / 60)) $((elapsed % 60))
exit "$failed_any"
