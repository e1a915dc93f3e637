#!/usr/bin/env bash
# Sets up everything the build needs and runs every test: the build with warnings as errors, a Release
# build with warnings as errors, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short run of each fuzz target.
# Ends with one line that sums up everything it ran (also when a step fails), and fails when the run
# changed what git sees in the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

results=()         # one text per step done, for the last line
failed_step=""     # the step that failed, empty while all went well

# The last line: every step's result, then the verdict.
summary() {
  local status=$?
  local verdict="everything passed"
  if [[ -n $failed_step ]]; then
    verdict="FAILED at $failed_step"
  elif [[ $status -ne 0 ]]; then
    verdict="FAILED (status $status)"
  fi
  local line="test.sh:"
  for result in "${results[@]}"; do line+=" $result;"; done
  echo
  echo "$line $verdict"
}
trap summary EXIT

# What git sees in the tree, when this is a git checkout.
tree_state() { git status --porcelain --untracked-files=all 2>/dev/null || true; }
tree_before="$(tree_state)"

# "build: 257 tests, 255 passed, 2 skipped" from a ctest log; the failures are counted as well.
ctest_result() {
  local name=$1 log=$2
  local line total failed skipped
  line="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)"
  total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")"
  failed="$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")"
  skipped="$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" || true)"
  if [[ -z $line ]]; then
    echo "$name: no test summary"
    return
  fi
  local text="$name: $total tests, $((total - failed - skipped)) passed, $skipped skipped"
  if [[ $failed -gt 0 ]]; then text+=", $failed FAILED"; fi
  echo "$text"
}

# Builds and runs the suite in build folder $2, named $1 in the summary; further cmake options follow.
run_suite() {
  local name=$1 build=$2
  shift 2
  failed_step="$name (compiling)"
  cmake -S . -B "$build" -DTAVOLEN_WERROR=ON "$@"
  cmake --build "$build" -j"$jobs"
  failed_step="$name (tests)"
  local status=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$build" --output-on-failure -j"$jobs" 2>&1 | tee "$build/ctest-run.log" || status=$?
  local result
  result="$(ctest_result "$name" "$build/ctest-run.log")"
  results+=("$result")
  [[ $status -eq 0 && $result != *FAILED* && $result != *"no test summary"* ]]
  failed_step=""
}

failed_step="packages"
bash scripts/install-deps.sh
failed_step=""

run_suite build build

# A Release build with warnings as errors: some of GCC's warnings (its false -Wrestrict alarms among
# them) come only with the optimiser, so a Release build stays quiet only while it is built here.
failed_step="release (compiling)"
cmake -S . -B build-release -DTAVOLEN_WERROR=ON -DCMAKE_BUILD_TYPE=Release
cmake --build build-release -j"$jobs"
results+=("release: built with warnings as errors")
failed_step=""

run_suite sanitize build-sanitize -DTAVOLEN_SANITIZE=ON

if [ -f scripts/fuzz.sh ]; then
  failed_step="fuzz"
  mkdir -p build-fuzz
  status=0
  bash scripts/fuzz.sh --ci 2>&1 | tee build-fuzz/ci-run.log || status=$?
  targets="$(grep -cE '^== [A-Za-z0-9_]+:' build-fuzz/ci-run.log || true)"
  if [[ $targets -eq 0 ]]; then targets="$(find fuzz -maxdepth 1 -name '*_fuzz.cpp' | wc -l)"; fi
  if [[ $status -eq 0 ]]; then
    results+=("fuzz: $targets targets, every one held its invariants")
  else
    results+=("fuzz: $targets targets, $(grep -E '^FAILED' build-fuzz/ci-run.log | tail -1 || echo FAILED)")
  fi
  [[ $status -eq 0 ]]
  failed_step=""
fi

failed_step="the tree"
tree_after="$(tree_state)"
if [[ $tree_after != "$tree_before" ]]; then
  changed="$(diff <(echo "$tree_before") <(echo "$tree_after") | sed -n 's/^> //p' | tr '\n' ' ' || true)"
  results+=("the run changed the tree: $changed")
  exit 1
fi
results+=("tree unchanged")
failed_step=""
