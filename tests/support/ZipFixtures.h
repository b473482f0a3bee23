// What the entries of the archives in tests/fixtures/zip hold, as
// make_archives.py writes them, for the tests that read those archives back.
// Header only, no test framework.
//
// Threads: any.
#pragma once

#include <string>

namespace zipfixtures {

inline std::string repeated(const char* piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// The deflated entry "good.txt" beside the damaged ones.
inline std::string goodEntry() { return repeated("deflated beside the others ", 4); }

// The deflated entries of the zip64 archives.
inline std::string zip64Text() { return repeated("kept in a zip64 record ", 200); }

// The stored entries of the zip64 archives.
constexpr const char* kZip64Stored = "stored beside it\n";

}  // namespace zipfixtures
