// What every fuzz target of tests/fuzz shares.
//
// Each <name>.cpp defines LLVMFuzzerTestOneInput (and may define
// LLVMFuzzerInitialize): built with clang and -fsanitize=fuzzer it is a
// libFuzzer program (scripts/fuzz.sh), built with ReplayMain.cpp it feeds
// the files of its seed corpus and of the inputs that once crashed it, once
// each (ctest "fuzz.<name>", in the plain and the sanitizer build).
//
// A target must never fail on any input: the sanitizers and the target's own
// checks (abort on a broken invariant) are what report a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// Stops the run with a message: a target's own check failed.
#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                                   \
        }                                                                              \
    } while (0)
