#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test through ctest.
#   scripts/test.sh              plain build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
#   scripts/test.sh --tsan       ThreadSanitizer build in build-tsan/ of the threaded code's tests
#                                only (the render flow and its worker pool: ctest label "tsan")
# Tests that need a display run under Xvfb (started here); network peers are
# started by the tests themselves on 127.0.0.1.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

sanitize=0
tsan=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    --tsan) tsan=1 ;;
    *) echo "usage: $0 [--sanitize | --tsan]" >&2; exit 2 ;;
  esac
done
if [ "$sanitize" = 1 ] && [ "$tsan" = 1 ]; then
  echo "$0: --sanitize and --tsan are separate runs" >&2
  exit 2
fi

# Prints how long each phase took (CI reads them to keep its time budget),
# and the processor time its processes used (user + system, all cores), which
# a loaded machine does not stretch as it stretches the wall time.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
read_cpu() {
  # `times` runs in this shell (a subshell has no finished children); its
  # second line is the user and system time of the finished children.
  times > "$times_file"
  cpu_now=$(sed -n 2p "$times_file" | awk '{
    t = 0
    for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] }
    printf "%d", t }')
}
phase_start=$(date +%s)
read_cpu
phase_cpu=$cpu_now
phase() {
  local now
  now=$(date +%s)
  read_cpu
  echo "=== phase: $1 took $((now - phase_start)) s (processor time $((cpu_now - phase_cpu)) s)"
  phase_start=$now
  phase_cpu=$cpu_now
}

bash scripts/setup.sh
phase setup

# Layers: no new include against base/math -> platform -> subsystems ->
# scripting -> frameworks.
python3 scripts/check-includes.py
phase "include check"

# ccache: a fresh clone in another folder hits the same cache (paths are
# taken relative to the clone; the working directory is not hashed).
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1

jobs=$(nproc)
# Line tables only (-g1): sanitizer reports and backtraces still name file
# and line; full debug information makes compiling and linking a quarter
# slower.
config=(-G Ninja
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  "-DCMAKE_C_FLAGS_DEBUG=-g1" "-DCMAKE_CXX_FLAGS_DEBUG=-g1")
if [ "$tsan" = 1 ]; then
  # Only the test program of the threaded code is built (with the part of
  # the engine it needs) and only its threaded cases run; the rest of the
  # suite has no threads of ours and runs in the other two passes.
  build="$here/build-tsan"
  cmake -S . -B "$build" "${config[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_TSAN=ON -DTARVO_BUILD_BENCH=OFF
  phase configure
  cmake --build "$build" -j "$jobs" --target tsan_scene
  phase build
  cd "$build"
  status=0
  ctest --output-on-failure --timeout 600 -L tsan || status=$?
  phase tests
  exit "$status"
fi
if [ "$sanitize" = 1 ]; then
  build="$here/build-asan"
  cmake -S . -B "$build" "${config[@]}" -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=ON -DTARVO_BUILD_BENCH=OFF
  # malloc_context_size=3: an allocation records the allocator and two
  # callers, so the library suppressions in tests/lsan.supp match only what
  # those libraries allocate themselves, not our allocations made under a
  # script call (V8 frames deeper down). Error reports keep full stacks; the
  # allocation and free stacks they show are three frames deep.
  # intercept_tls_get_addr=0: the leak checker does not track the dynamic
  # TLS of libraries loaded with dlopen (the GL driver). Its record of those
  # ranges can go stale (a range such as 0x128e-0x1800002390 seen for a
  # driver thread), and its tracer then dies reading it at exit
  # ("Tracer caught signal 11"), for some builds at every run once the
  # driver's shader cache is warm. Our own code has no dynamic TLS.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:malloc_context_size=3:intercept_tls_get_addr=0"
  export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
  build="$here/build"
  cmake -S . -B "$build" "${config[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
phase configure
cmake --build "$build" -j "$jobs"
phase build

# Audio goes to OpenAL Soft's null output; nothing needs a sound device.
export ALSOFT_DRIVERS=null
cd "$build"
# The display server's own messages go to a file, shown when a test failed.
# -noreset: an X server resets whenever its last client leaves and refuses
# the connections that arrive meanwhile; tests open and close displays all
# the time, in parallel, so the server must stay up between them.
xvfb_log="$build/Testing/xvfb.log"
mkdir -p "$build/Testing"
: > "$xvfb_log"
status=0
xvfb-run -a -e "$xvfb_log" -s "-screen 0 1920x1080x24 -noreset" \
  ctest --output-on-failure --timeout 600 -j "$jobs" || status=$?
# LeakSanitizer checks a process at its exit by stopping its threads from a
# tracer thread; now and then, under a full machine, that tracer itself dies
# ("Tracer caught signal", "LeakSanitizer has encountered a fatal error")
# after every test of the program passed, and no leak was judged. When every
# failed program failed that way, and only then, those programs run once
# more, alone, and their second result counts.
if [ "$sanitize" = 1 ] && [ "$status" != 0 ]; then
  tracer_only=$(python3 - "$build/Testing/Temporary" <<'PY'
import os, re, sys
tmp = sys.argv[1]
try:
    failed = [l.split(":", 1)[1].strip() for l in open(os.path.join(tmp, "LastTestsFailed.log")) if ":" in l]
    text = open(os.path.join(tmp, "LastTest.log"), errors="replace").read()
except OSError:
    sys.exit(0)
tracer = set()
for block in re.split(r"\n(?=\d+/\d+ Testing: )", text):
    m = re.match(r"\d+/\d+ Testing: (\S+)", block)
    if m and "LeakSanitizer has encountered a fatal error" in block:
        tracer.add(m.group(1))
if failed and all(name in tracer for name in failed):
    print("|".join(re.escape(name) for name in failed))
PY
)
  if [ -n "$tracer_only" ]; then
    echo "=== the leak checker's tracer died in: $tracer_only; those run once more, alone"
    status=0
    xvfb-run -a -e "$xvfb_log" -s "-screen 0 1920x1080x24 -noreset" \
      ctest --output-on-failure --timeout 600 -R "^($tracer_only)\$" || status=$?
  fi
fi
phase tests
if [ "$status" != 0 ] && [ -s "$xvfb_log" ]; then
  echo "--- display server messages ---"
  tail -n 50 "$xvfb_log"
fi
exit "$status"
