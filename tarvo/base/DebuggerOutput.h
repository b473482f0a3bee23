// The debugger output of the operating system (a no-op where there is none).
// Declared here for the log; the operating system's form is implemented
// behind platform (platform/linux/PlatformDebug-linux.cpp).
// Threads: any.
#pragma once

#include <cstddef>

namespace tarvo2d {
namespace platform {

// Passes UTF-8 text to the attached debugger's output.
void writeDebuggerOutput(const char* utf8, size_t length);

}  // namespace platform
}  // namespace tarvo2d
