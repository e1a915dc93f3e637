#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each of them for a set time.
#   scripts/fuzz.sh                 every target for 60 seconds
#   scripts/fuzz.sh --seconds N     every target for N seconds
#   scripts/fuzz.sh --ci            every target for 10 seconds (about a minute in all)
#   scripts/fuzz.sh ... TARGET...   only the named targets (config_file, drop_file, ...)
# Fails when a target finds a crash or a broken invariant; the input that did it is kept in
# build-fuzz/artifacts/. New inputs go to build-fuzz/corpus/<target>/, seeds are read from
# fuzz/corpus/<target>/ and, for the screen files, from ../shared/rips/ when it is there.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds=60
targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --ci) seconds=10; shift ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [[ ${#targets[@]} -eq 0 ]]; then
  for source in "$root"/fuzz/*_fuzz.cpp; do
    name="$(basename "$source" .cpp)"
    targets+=("${name%_fuzz}")
  done
fi

CXX="${CXX:-clang++}" cmake -S "$root" -B "$build" -DTAVOLEN_FUZZ=ON -DTAVOLEN_TESTS=OFF -DTAVOLEN_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzz}"

# The longest input each target takes: screen files are long, the rest short.
max_len() {
  case "$1" in
    screen_file) echo 16384 ;;
    screen_list|drop_file) echo 4096 ;;
    *) echo 1024 ;;
  esac
}

mkdir -p "$build/artifacts"
failed=()
summary=""
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  corpora=("$work" "$root/fuzz/corpus/$target")
  if [[ $target == screen_file && -d "$root/../shared/rips" ]]; then corpora+=("$root/../shared/rips"); fi
  log="$build/$target.log"
  echo "== $target: $seconds s"
  status=0
  "$build/${target}_fuzz" -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=20 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "${corpora[@]}" > "$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  summary+="$(printf '%-16s %10s executions in %s s' "$target" "${runs:-?}" "$seconds")"$'\n'
  if [[ $status -ne 0 ]]; then
    failed+=("$target")
    grep -E "invariant broken|ERROR:|runtime error|Test unit written" "$log" || tail -20 "$log"
  fi
done

echo
printf '%s' "$summary"
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "FAILED: ${failed[*]} (logs in $build/<target>.log, inputs in $build/artifacts/)"
  exit 1
fi
echo "all fuzz targets held their invariants"
