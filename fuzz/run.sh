#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz and runs each for a bounded
# time, seeded with the compiled sample data, several at once (FUZZ_JOBS,
# default the number of processors), leaving nothing outside build-fuzz.  FUZZ_SECONDS sets the time
# per target (default 60); FUZZ_SEED the random seed (default 1, so that a
# run can be repeated; 0 lets libFuzzer choose one).  Without clang or its
# libFuzzer runtime it says what is missing and fails: a run that fuzzed
# nothing never passes.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${FUZZ_SECONDS:-60}
seed=${FUZZ_SEED:-1}
nofuzz() {
  echo "fuzz: $1 (Debian: clang and libclang-rt-dev or libclang-rt-<version>-dev)" >&2
  exit 1
}
if ! command -v clang++ >/dev/null; then
  nofuzz "clang++ not found"
fi
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DEJ_SANITIZE=ON -DEJ_BUILD_FUZZ=ON -DEJ_BUILD_TESTS=OFF -DEJ_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
shopt -s nullglob
names=()
for src in fuzz/*_fuzz.cpp; do names+=("$(basename "$src" .cpp)"); done
# Only the fuzz targets and the sample data (seeds): the shared library
# does not link with clang's sanitizers and -Wl,--no-undefined.
if ! cmake --build build-fuzz -j "$(nproc 2>/dev/null || echo 2)" --target sample_data "${names[@]}" >build-fuzz/build.log 2>&1; then
  if grep -q "libFuzzer not available" build-fuzz/CMakeCache.txt build-fuzz/build.log 2>/dev/null ||
     ! grep -q "EJ_HAVE_LIBFUZZER:INTERNAL=1" build-fuzz/CMakeCache.txt; then
    nofuzz "libFuzzer not available"
  fi
  cat build-fuzz/build.log
  exit 1
fi
# Loaders that search along the base path find the sample data.
export EJPATH=$PWD/build-fuzz/sample
# What the targets make as they run (scratch files and folders, lock
# folders) goes in a temporary folder of the run's own inside build-fuzz
# (TMPDIR), removed when the run ends; each target removes its own as it
# exits too.
fuzztmp=$PWD/build-fuzz/tmp
rm -rf "$fuzztmp"
mkdir -m 0700 "$fuzztmp"
trap 'rm -rf "$fuzztmp"' EXIT
export TMPDIR=$fuzztmp
targets=()
for n in "${names[@]}"; do [ -x "build-fuzz/fuzz/$n" ] && targets+=("build-fuzz/fuzz/$n"); done
if [ ${#targets[@]} -eq 0 ]; then
  nofuzz "libFuzzer not available: no target was built"
fi
[ ${#targets[@]} -eq ${#names[@]} ] || nofuzz "only ${#targets[@]} of ${#names[@]} targets were built"
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  for s in build-fuzz/sample/*.dic build-fuzz/sample/*.etd build-fuzz/sample/*.eud build-fuzz/sample/*.master build-fuzz/sample/*.pri build-fuzz/sample/*.irg fuzz/crashes/"$name"/*; do
    [ -f "$s" ] && { printf '\0'; cat "$s"; } > "$corpus/seed-$(basename "$s")"
  done
  # The reader's target reads text: the sample text after a selector byte.
  if [ "$name" = mcon_fuzz ]; then
    { printf '\1'; cat data/sample.txt; } > "$corpus/seed-sample.txt"
  fi
  # The whole analysis reads plain text: the sample text as it is.
  if [ "$name" = analysis_fuzz ]; then
    cp data/sample.txt "$corpus/seed-sample.txt"
  fi
  if [ "$name" = tagread_fuzz ]; then
    printf '\1The first part ends here\n\375H1\376Introduction\375/H1\376\nThe second part follows\n' > "$corpus/seed-heading"
    printf '\1one two\n\nthree four \004\nIt is Smith Co . Ltd. in town. See No . 5 here. Ask Ms . about it.\n' > "$corpus/seed-stops"
    printf '\5\375$pgbgn\376x (hello) y '"'"'90s, 1,000,000 a,b --word -5. unknown-thing a/b user@host 20kg *note\n' > "$corpus/seed-split"
  fi
  # Seeds written as commented hex text (fuzz/seeds/<target>*.hex): the
  # digits of the lines that are not comments, two to a byte.
  for s in fuzz/seeds/"$name"*.hex; do
    grep -v '^#' "$s" | perl -0777 -ne 's/[^0-9A-Fa-f]//g; print pack("H*", $_)' > "$corpus/seed-$(basename "$s" .hex)"
  done
done
# The targets run side by side, as many at once as there are processors
# (FUZZ_JOBS), each into a log of its own; a target that fails has its log
# shown, and the run fails.
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p build-fuzz/log
failed=()
running=0
finish() {
  local pid=$1 name=$2
  if wait "$pid"; then
    echo "fuzz: $name ok ($(grep -o 'Done [0-9]* runs' "build-fuzz/log/$name.log" | tail -1))"
  else
    echo "fuzz: $name FAILED" >&2
    cat "build-fuzz/log/$name.log" >&2
    failed+=("$name")
  fi
}
pids=() pnames=()
for t in "${targets[@]}"; do
  name=$(basename "$t")
  echo "fuzz: $name for ${secs}s"
  "$t" -seed="$seed" -max_total_time="$secs" -max_len=131072 -timeout=10 "build-fuzz/corpus/$name" \
    > "build-fuzz/log/$name.log" 2>&1 &
  pids+=($!) pnames+=("$name")
  if [ ${#pids[@]} -ge "$jobs" ]; then
    finish "${pids[0]}" "${pnames[0]}"
    pids=("${pids[@]:1}") pnames=("${pnames[@]:1}")
  fi
done
for i in "${!pids[@]}"; do finish "${pids[$i]}" "${pnames[$i]}"; done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${#failed[@]} of ${#targets[@]} targets failed: ${failed[*]}" >&2
  exit 1
fi
