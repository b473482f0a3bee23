// The debugger output of the operating system (a no-op where there is none).
// Threads: any.
#pragma once

#include <cstddef>

namespace tarvo2d {
namespace platform {

// Passes UTF-8 text to the attached debugger's output.
void writeDebuggerOutput(const char* utf8, size_t length);

}  // namespace platform
}  // namespace tarvo2d
