// The checks of the runtime-alone programs: each failed check prints a line
// and counts; the program's exit status says whether any failed. (No test
// framework: it would be one more library to link.)
#pragma once

#include <cmath>
#include <cstdio>

namespace standalone {

inline int& failures() {
    static int s_failures = 0;
    return s_failures;
}

inline void expectNear(const char* what, float actual, float expected) {
    if (!(std::fabs(actual - expected) <= 1e-4f)) {
        std::fprintf(stderr, "FAIL %s: %g, expected %g\n", what, static_cast<double>(actual),
                     static_cast<double>(expected));
        ++failures();
    }
}

inline void expectTrue(const char* what, bool condition) {
    if (!condition) {
        std::fprintf(stderr, "FAIL %s\n", what);
        ++failures();
    }
}

// 0 when every check held, else 1 (after a line naming the count).
inline int report(const char* program) {
    if (failures() != 0) {
        std::fprintf(stderr, "%s: %d check(s) failed\n", program, failures());
        return 1;
    }
    std::printf("%s: every check holds\n", program);
    return 0;
}

}  // namespace standalone
