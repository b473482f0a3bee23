#include "base/DebuggerOutput.h"

namespace tarvo2d {
namespace platform {

// Linux has no debugger output channel: the text already goes to standard
// output or error, which is where a debugger or terminal shows it.
void writeDebuggerOutput(const char*, size_t) {}

}  // namespace platform
}  // namespace tarvo2d
