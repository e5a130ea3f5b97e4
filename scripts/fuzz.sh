#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers of outside files (statement
# files and the ledger file) with clang into build/fuzz, and runs each for a
# bounded time, all at once, starting from the test fixtures. An input that
# crashes, trips a sanitizer, runs over 10 s or needs over 2 GB fails the
# run and is kept under build/fuzz/artifacts. Without clang and its fuzzer
# runtime it says so and succeeds.
# Usage: scripts/fuzz.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

cxx=$(command -v clang++-14 || command -v clang++ || true)
cc=$(command -v clang-14 || command -v clang || true)
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
if [ -z "$cxx" ] || [ -z "$cc" ] || ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
  echo "== fuzzing skipped: no clang with the libFuzzer runtime =="
  exit 0
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/fuzz -G Ninja -DQUORLY_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build build/fuzz -j "$jobs"

# Seeds: the tests' statement fixtures and a small ledger.
declare -A seeds=(
  [fuzz_csv]="tests/import/fixtures"
  [fuzz_qfx]="tests/qfx/fixtures"
  [fuzz_ledger]="fuzz/seeds/ledger"
)
declare -A dicts=([fuzz_csv]=fuzz/csv.dict [fuzz_qfx]=fuzz/ofx.dict [fuzz_ledger]=fuzz/json.dict)
mkdir -p build/fuzz/artifacts
pids=()
names=()
for name in fuzz_csv fuzz_qfx fuzz_ledger; do
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  build/fuzz/fuzz/$name -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict="${dicts[$name]}" -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$name-" "$corpus" ${seeds[$name]} \
    >"build/fuzz/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/$name.log" | grep -o '[0-9]*$' || echo "?")
    echo "$name: $runs inputs in ${seconds} s, no fault"
  else
    status=1
    echo "$name: FAILED (build/fuzz/$name.log):"
    grep -E 'ERROR|SUMMARY|Test unit written|deadly signal|timeout' "build/fuzz/$name.log" | head -20
  fi
done
exit $status
