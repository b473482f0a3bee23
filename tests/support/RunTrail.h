// The run a seeded random-sequence test is making (seed, step, the calls so
// far), kept as it goes so that every way the run can end prints it: the
// test's own failure lines (`Trail::text`), a crash of the release build and
// a sanitizer's report (`printOnDeath`). Header only, no test framework.
//
// Threads: the test's main thread.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace runtrail {

struct Trail {
    uint32_t seed = 0;
    int step = -1;
    std::string calls;
    std::string text() const {
        std::ostringstream out;
        out << "seed " << seed << ", step " << step << "; calls so far:\n" << calls;
        return out.str();
    }
};

namespace detail {

inline const Trail* s_trail = nullptr;
inline const char* s_title = "";

#if defined(__SANITIZE_ADDRESS__)
inline void printAtSanitizerDeath() {
    if (s_trail == nullptr) {
        return;
    }
    const std::string text = std::string("\n") + s_title + " run that failed: " + s_trail->text();
    std::fputs(text.c_str(), stderr);
}
#else
// Runs on a stack of its own (a stack overflow ends the process as well) and
// allocates nothing (the heap may be what broke), then ends the process as
// the signal would have.
inline void printAtCrash(int signal) {
    if (s_trail != nullptr) {
        char header[160];
        std::snprintf(header, sizeof header, "\n%s run that failed: seed %u, step %d; calls so far:\n", s_title,
                      s_trail->seed, s_trail->step);
        std::fputs(header, stderr);
        std::fputs(s_trail->calls.c_str(), stderr);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

}  // namespace detail

// From now until `stopPrinting`, a process that dies prints `trail` under
// "<title> run that failed". `title` and `trail` are borrowed and must
// outlive that span.
inline void printOnDeath(const char* title, const Trail* trail) {
    detail::s_title = title;
    detail::s_trail = trail;
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(detail::printAtSanitizerDeath);
#else
    static std::vector<char> stack(1 << 16);
    stack_t alternate{};
    alternate.ss_sp = stack.data();
    alternate.ss_size = stack.size();
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = detail::printAtCrash;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE}) {
        sigaction(signal, &action, nullptr);
    }
#endif
}

// What a step went wrong by: the problems its read-back listed (one a
// line), then a line for each of `faultLines` its log holds.
template <size_t N>
inline std::string stepFaults(std::string problems, const std::string& log, const char* const (&faultLines)[N]) {
    for (const char* line : faultLines) {
        if (log.find(line) != std::string::npos) {
            problems += (problems.empty() ? "" : "\n") + std::string("the log says \"") + line + "\"";
        }
    }
    return problems;
}

inline void stopPrinting() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(nullptr);
#endif
    detail::s_trail = nullptr;
}

}  // namespace runtrail
