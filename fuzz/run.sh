#!/usr/bin/env bash
# Builds the fuzz targets and runs each one, or only TARGET, for SECONDS
# (default 30) on its seeds with the dictionary:
#
#     fuzz/run.sh [SECONDS] [TARGET]
#
# What a run learns goes to build/fuzz/corpus/TARGET, so the next run starts
# from there; fuzz/seeds is only read. An input that crashes a target is left
# in build/fuzz/crashes/TARGET, with the run's log in build/fuzz/logs, and
# the script then fails. Once this has built them,
#
#     ctest --test-dir build/fuzz -L fuzz
#
# runs every target once over its seeds and nothing more.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
only=${2:-}

scripts/install-deps.sh clang libclang-rt-14-dev
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DSERVER_FUZZ=ON -DSERVER_TESTS=OFF >/dev/null
cmake --build build/fuzz --target fuzz

targets=()
for seeds in fuzz/seeds/*/; do
  name=$(basename "$seeds")
  if [ -z "$only" ] || [ "$name" = "$only" ]; then
    targets+=("$name")
  fi
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz target named '$only'" >&2
  exit 2
fi

# The longest input a target is given. libFuzzer's own choice, 4096 bytes,
# only slows a target whose work grows faster than its input without reaching
# anything new: the header map looks a name up field by field, as suits the
# handful a head holds, so each operation costs as much as the map is long,
# and a few dozen operations already take it past every room it reserves.
declare -A maxLength=([header_map]=1024)

failed=0
for name in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$name
  crashes=build/fuzz/crashes/$name
  log=build/fuzz/logs/$name.log
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  # New inputs go to the first directory only, so the seeds stay as they are.
  status=ok
  started=$SECONDS
  if ! "build/fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="${maxLength[$name]:-4096}" -timeout=10 -print_final_stats=1 \
      -dict=fuzz/http.dict -artifact_prefix="$crashes/" "$corpus" "fuzz/seeds/$name" >"$log" 2>&1; then
    status="FAILED: see $log and $crashes/"
    failed=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  printf '%-12s %12s executions in %4ss  %s\n' "$name" "${runs:-?}" "$((SECONDS - started))" "$status"
done
exit $failed
