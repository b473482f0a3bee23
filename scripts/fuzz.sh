#!/usr/bin/env bash
# Builds one fuzz target of tests/fuzz with clang as a libFuzzer program
# (AddressSanitizer and UndefinedBehaviorSanitizer on) and runs it.
#   scripts/fuzz.sh NAME SECONDS [libFuzzer options...]
# NAME is a file tests/fuzz/NAME.cpp. The run starts from a copy of the seed
# corpus tests/fuzz/corpus/NAME and the inputs that once crashed the target
# (tests/fuzz/crashes/NAME); new inputs it finds stay in build-fuzz/corpus/NAME.
# A crashing input is written to build-fuzz/artifacts/NAME/: once the fault is
# mended, copy it into tests/fuzz/crashes/NAME/ so the replay in CI keeps it.
# Targets that need a GL context (gl_commands) run under xvfb-run here.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

if [ $# -lt 2 ]; then
  echo "usage: $0 NAME SECONDS [libFuzzer options...]" >&2
  exit 2
fi
name=$1
seconds=$2
shift 2
if [ ! -f "tests/fuzz/$name.cpp" ]; then
  echo "no fuzz target tests/fuzz/$name.cpp; there are:" >&2
  ls tests/fuzz/*.cpp | sed -e 's|tests/fuzz/||' -e 's|\.cpp$||' | grep -v ReplayMain >&2
  exit 2
fi

build="$here/build-fuzz"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVO_SANITIZE=ON -DTARVO_FUZZ=ON -DTARVO_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j "${TARVO_FUZZ_JOBS:-4}" --target "fuzz_$name"

corpus="$build/corpus/$name"
artifacts="$build/artifacts/$name"
mkdir -p "$corpus" "$artifacts"
for seeds in "tests/fuzz/corpus/$name" "tests/fuzz/crashes/$name"; do
  if [ -d "$seeds" ]; then
    cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  fi
done

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run=("$build/tests/fuzz/fuzz_$name" "$corpus" -max_total_time="$seconds" -rss_limit_mb=4096
     -max_len=65536 -artifact_prefix="$artifacts/" -print_final_stats=1 "$@")
if [ "$name" = gl_commands ]; then
  xvfb-run -a -s "-screen 0 640x480x24" "${run[@]}"
else
  "${run[@]}"
fi
