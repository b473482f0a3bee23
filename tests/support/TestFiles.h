// Whole-file reads and writes for tests and benchmarks. Header only, no test
// framework.
//
// Threads: any.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testfiles {

// The whole file, or "" when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes `bytes` as the whole file, making its folders first.
inline void writeFile(const std::string& path, const std::string& bytes) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent);
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs `write` with files limited to `bytes` (for this process), so a longer
// write comes up short with EFBIG, as on a full disk; SIGXFSZ is ignored
// meanwhile. Answers what `write` answered.
template <typename Write>
bool writeUnderFileSizeLimit(rlim_t bytes, Write&& write) {
    struct rlimit previous;
    if (::getrlimit(RLIMIT_FSIZE, &previous) != 0) {
        std::abort();  // a write run without the limit would prove nothing
    }
    struct rlimit small = previous;
    small.rlim_cur = bytes;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) {
        std::abort();
    }
    const bool written = write();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    return written;
}

}  // namespace testfiles
