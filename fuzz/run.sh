#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for a bounded time each, and fails when any
# finds a crash, a sanitizer report, a leak, a time-out or a failed check.
#   fuzz/run.sh [SECONDS] [TARGET...]        default 60 seconds per target
#   FUZZ_JOBS=N fuzz/run.sh ...              targets run N at a time (default 4)
# Builds the fuzz preset (build-fuzz/) first. Each target starts from its seeds
# (build-fuzz/fuzz/seeds/<target>, written from the test fixtures), its regression inputs
# (fuzz/regressions/<target>) and the corpus kept by earlier runs
# (build-fuzz/fuzz/corpus/<target>), which new inputs join. A crashing input is kept in
# build-fuzz/fuzz/artifacts/<target>/. A summary table (seconds, executions, executions per
# second, corpus size) is printed at the end and written to build-fuzz/fuzz/summary.txt.
# A target may add sanitizer options of its own in fuzz/options/<target>.asan.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-4}

if [[ ! -f build-fuzz/CMakeCache.txt ]]; then cmake --preset fuzz >/dev/null; fi
cmake --build --preset fuzz -j 8 >/dev/null

out=build-fuzz/fuzz
if [[ $# -gt 0 ]]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

run_one() {
  local t=$1 seconds=$2 out=$3
  local corpus=$out/corpus/$t artifacts=$out/artifacts/$t log=$out/logs/$t.log dict=$out/dicts/$t.dict
  mkdir -p "$corpus" "$artifacts" "$out/logs" "$out/dicts"
  cat fuzz/dicts/common.dict > "$dict"
  if [[ -f fuzz/dicts/$t.dict ]]; then cat "fuzz/dicts/$t.dict" >> "$dict"; fi
  local inputs=("$corpus")
  # Seeds written from the test fixtures; a target may have only regression inputs.
  if [[ -d $out/seeds/$t ]]; then inputs+=("$out/seeds/$t"); fi
  if [[ -d fuzz/regressions/$t ]]; then inputs+=("fuzz/regressions/$t"); fi
  # Sanitizer options of a target's own (fuzz/options/<target>.asan: one a line, # for a
  # comment), after the common ones.
  local asan=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
  if [[ -f fuzz/options/$t.asan ]]; then
    asan+=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' -e 's/^/:/' "fuzz/options/$t.asan" | tr -d '\n')
  fi
  local status=0
  ASAN_OPTIONS=$asan \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$out/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -dict="$dict" -artifact_prefix="$artifacts/" \
      "${inputs[@]}" >"$log" 2>&1 || status=$?
  local execs rate units
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  units=$(find "$corpus" -type f | wc -l)
  local verdict=ok
  if [[ $status -ne 0 ]]; then verdict="FAILED (exit $status, see $log)"; fi
  printf '%-22s %6s %12s %10s %8s  %s\n' "$t" "$seconds" "${execs:-?}" "${rate:-?}" "$units" "$verdict"
  [[ $status -eq 0 ]]
}
export -f run_one

printf '%-22s %6s %12s %10s %8s  %s\n' target seconds executions 'exec/s' corpus result \
  | tee "$out/summary.txt"
failed=0
printf '%s\n' "${targets[@]}" \
  | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$out" \
  | tee -a "$out/summary.txt" || failed=1
if [[ $failed -ne 0 ]]; then
  echo "fuzzing found a failure: inputs in $out/artifacts/, logs in $out/logs/" >&2
  exit 1
fi
