#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs them for a set time.
#   scripts/fuzz.sh                 every target for 60 seconds, one after the other
#   scripts/fuzz.sh --seconds N     every target for N seconds, one after the other
#   scripts/fuzz.sh --ci            every target briefly, several at once: about a minute in all
#   scripts/fuzz.sh --long MINUTES  every target at once, one process each, for MINUTES
#   scripts/fuzz.sh --coverage      replays the corpora through a coverage build (build-fuzz-coverage)
#                                   and prints the share of lines and branches reached per folder
#   scripts/fuzz.sh ... TARGET...   only the named targets (config_file, drop_lines, ...)
# Every run ends with a table: target, executions, executions a second, new coverage (edges reached
# beyond those of the corpus it started from, and inputs added to the corpus), crashes. It fails when a
# target finds a crash or a broken invariant; the input that did it is kept in build-fuzz/artifacts/.
# New inputs go to build-fuzz/corpus/<target>/, seeds are read from fuzz/corpus/<target>/ and, for the
# targets that read screen files, from examples/ and from ../shared/rips/ when it is there.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds=60
parallel=1
mode=run
targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --ci) mode=ci; shift ;;
    --long) mode=long; seconds=$(( $2 * 60 )); shift 2 ;;
    --coverage) mode=coverage; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [[ ${#targets[@]} -eq 0 ]]; then
  for source in "$root"/fuzz/*_fuzz.cpp; do
    name="$(basename "$source" .cpp)"
    targets+=("${name%_fuzz}")
  done
fi

# The longest input each target takes: screen files are long, lines and names short. A DOS name is
# at most a few hundred bytes (a component beyond 255 is already too long for the disk, which 320
# still reaches), and each of its bytes costs lookups on the disk.
max_len() {
  case "$1" in
    screen_file|ripview|node_check) echo 16384 ;;
    screen_list|drop_file|drop_lines|node_drop_file|screen_columns|text_lines|gallery_page) echo 4096 ;;
    rip_checker) echo 512 ;;
    dos_name) echo 320 ;;
    *) echo 1024 ;;
  esac
}

# The folders a target's inputs come from: its new inputs first (where libFuzzer adds), then its seeds.
corpora() {
  local target="$1"
  echo "$build/corpus/$target"
  [[ -d "$root/fuzz/corpus/$target" ]] && echo "$root/fuzz/corpus/$target"
  case "$target" in
    screen_file|rip_checker|ripview)
      echo "$root/examples"
      [[ -d "$root/../shared/rips" ]] && echo "$root/../shared/rips" ;;
  esac
  return 0
}

# Configures and builds the targets in `$1` with the extra cmake arguments that follow.
build_targets() {
  local dir="$1"
  shift
  mkdir -p "$dir"
  CXX="${CXX:-clang++}" cmake -S "$root" -B "$dir" -DTAVOLEN_FUZZ=ON -DTAVOLEN_TESTS=OFF -DTAVOLEN_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; exit 1; }
  cmake --build "$dir" -j"${TAVOLEN_BUILD_JOBS:-4}" --target "${targets[@]/%/_fuzz}"
}

# The targets that run whole sessions: slow by nature, since each input is a session.
session_targets=" config_file drop_file screen_list screen_file rip_answer attributes_answer command_input "

# How much a target yields to the others. In a long run, where there can be more targets than cores,
# the whole-session targets take what the readers leave, so that each reader is searched at volume.
niceness() {
  local base="${TAVOLEN_FUZZ_NICE:-5}"
  if [[ $mode == long && $session_targets == *" $1 "* ]]; then echo $(( base + 10 )); else echo "$base"; fi
}

# Runs one target for `seconds`, its log in build-fuzz/<target>.log; returns its exit status.
run_target() {
  local target="$1"
  local work="$build/corpus/$target"
  mkdir -p "$work"
  ls "$work" | wc -l > "$build/$target.inputs-before"
  mapfile -t dirs < <(corpora "$target")
  nice -n "$(niceness "$target")" "$build/${target}_fuzz" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
    -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "${dirs[@]}" > "$build/$target.log" 2>&1
}

# One row of the table, from a target's log: executions, their rate, new edges and inputs, crashes.
table_row() {
  local target="$1" status="$2"
  local log="$build/$target.log"
  local runs rate start end before after crashes
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  start="$( (grep -m1 -E '(INITED|DONE) +cov:' "$log" || true) | sed -E 's/.*cov: ([0-9]+).*/\1/')"
  end="$( (grep -E '^#[0-9]+[[:space:]].*cov: [0-9]+' "$log" || true) | tail -1 | sed -E 's/.*cov: ([0-9]+).*/\1/')"
  before="$(cat "$build/$target.inputs-before" 2>/dev/null || echo 0)"
  after="$(ls "$build/corpus/$target" | wc -l)"
  crashes="$(grep -c -E 'Test unit written to .*-(crash|leak|timeout|oom)-' "$log" || true)"
  if [[ $status -ne 0 && $crashes -eq 0 ]]; then crashes="exit $status"; fi
  printf '%-16s %14s %10s %9s %11s %8s\n' "$target" "${runs:-?}" "${rate:-?}" \
    "+$(( ${end:-0} - ${start:-0} ))" "+$(( after - before ))" "$crashes"
}

# Runs every target, `parallel` at a time, then prints the table and the faults.
run_all() {
  mkdir -p "$build/artifacts"
  declare -A status
  local running=()
  for target in "${targets[@]}"; do
    echo "== $target: $seconds s"
    ( run_target "$target" ) &
    running+=("$!:$target")
    while [[ ${#running[@]} -ge $parallel ]]; do
      wait_one
    done
  done
  while [[ ${#running[@]} -gt 0 ]]; do wait_one; done

  echo
  printf '%-16s %14s %10s %9s %11s %8s\n' target executions "exec/s" "new edges" "new inputs" crashes
  failed=()
  for target in "${targets[@]}"; do
    table_row "$target" "${status[$target]}"
    [[ ${status[$target]} -ne 0 ]] && failed+=("$target")
  done
  if [[ ${#failed[@]} -gt 0 ]]; then
    for target in "${failed[@]}"; do
      echo "-- $target"
      grep -E "invariant broken|ERROR:|runtime error|Test unit written" "$build/$target.log" || tail -20 "$build/$target.log"
    done
    echo "FAILED: ${failed[*]} (logs in $build/<target>.log, inputs in $build/artifacts/)"
    exit 1
  fi
  echo "all fuzz targets held their invariants"
}

# Waits for the oldest running target and records its status.
wait_one() {
  local entry="${running[0]}"
  running=("${running[@]:1}")
  local code=0
  wait "${entry%%:*}" || code=$?
  status["${entry#*:}"]=$code
}

# The llvm tool `$1` that matches the clang in use (llvm-profdata-14 for clang 14), else the plain one.
llvm_tool() {
  local major
  major="$("${CXX:-clang++}" --version | sed -n -E 's/.*clang version ([0-9]+).*/\1/p' | head -1)"
  if command -v "$1-$major" > /dev/null; then echo "$1-$major"; else echo "$1"; fi
}

# Replays every corpus through the coverage build and prints the share reached per folder.
coverage() {
  local dir="$root/build-fuzz-coverage"
  build_targets "$dir" -DTAVOLEN_FUZZ_COVERAGE=ON
  local profiles="$dir/profiles"
  rm -rf "$profiles"
  mkdir -p "$profiles"
  local objects=()
  for target in "${targets[@]}"; do
    mapfile -t dirs < <(corpora "$target")
    mkdir -p "$build/corpus/$target"
    echo "== $target: replaying $(find "${dirs[@]}" -type f | wc -l) inputs"
    LLVM_PROFILE_FILE="$profiles/$target-%p.profraw" "$dir/${target}_fuzz" -runs=0 -max_len="$(max_len "$target")" \
      -rss_limit_mb=4096 "${dirs[@]}" > "$dir/$target.log" 2>&1 || echo "   (an input failed; see $dir/$target.log)"
    objects+=(-object "$dir/${target}_fuzz")
  done
  "$(llvm_tool llvm-profdata)" merge -sparse "$profiles"/*.profraw -o "$dir/fuzz.profdata"
  "$(llvm_tool llvm-cov)" export -summary-only -instr-profile="$dir/fuzz.profdata" "${objects[@]:1}" \
    > "$dir/coverage.json"
  python3 - "$dir/coverage.json" "$root" <<'EOF'
import collections, json, os, sys
data = json.load(open(sys.argv[1]))
root = sys.argv[2] + "/"
folders = collections.OrderedDict()
for entry in data["data"][0]["files"]:
    name = entry["filename"]
    if not name.startswith(root):
        continue
    relative = name[len(root):]
    if relative.startswith("src/"):
        folder = os.path.dirname(relative)
    elif relative.startswith("tools/ripview/"):
        folder = "tools/ripview"
    else:
        continue
    total = folders.setdefault(folder, [0, 0, 0, 0])
    summary = entry["summary"]
    total[0] += summary["lines"]["covered"]
    total[1] += summary["lines"]["count"]
    total[2] += summary["branches"]["covered"]
    total[3] += summary["branches"]["count"]
def share(done, count):
    return f"{100.0 * done / count:5.1f}% of {count:5d}" if count else "        -    "
print()
print(f"{'folder':<18} {'lines reached':>17}   {'branches reached':>17}")
for folder in sorted(folders):
    lines, line_count, branches, branch_count = folders[folder]
    print(f"{folder:<18} {share(lines, line_count):>17}   {share(branches, branch_count):>17}")
EOF
  echo
  echo "per file: $(llvm_tool llvm-cov) report -instr-profile=$dir/fuzz.profdata ${objects[*]:1}"
}

case "$mode" in
  coverage) coverage; exit 0 ;;
  long) parallel=${#targets[@]} ;;
  ci)
    # About a minute in all: as many at once as half the machine's cores, each for its share.
    parallel=$(( $(nproc) / 2 ))
    (( parallel < 1 )) && parallel=1
    (( parallel > 8 )) && parallel=8
    seconds=$(( 40 * parallel / ${#targets[@]} ))
    (( seconds < 3 )) && seconds=3
    ;;
esac
build_targets "$build"
run_all
