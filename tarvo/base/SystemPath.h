// Whether the file system can name a path: not empty and no NUL byte. The
// kernel and every C library call read a name up to its first NUL, so a name
// holding one would reach another, shorter name. The one definition of the
// rule: the file calls behind tarvo/platform check every path with it, and
// so does the local store (base code, below platform) before it gives its
// database name to SQLite.
#pragma once

#include <string>

namespace tarvo2d {

inline bool isSystemPath(const std::string& path) {
    return !path.empty() && path.find('\0') == std::string::npos;
}

}  // namespace tarvo2d
