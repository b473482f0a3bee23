/*
 * Formats a printf-style message and writes it to the log's output stream.
 */
#include "renderer/gfx/GFXLog.h"

#include "platform/Log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tarvo2d {
namespace renderer {

void gfxLog(const char* format, ...) {
    std::vector<char> buffer(512);
    // A fresh va_start is needed on each pass. A result of 512 or more grows the buffer to
    // written+1 (600 gives 601) and retries, and a negative result drops the message.
    for (;;) {
        va_list args;
        va_start(args, format);
        const int written = vsnprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (written < 0) {
            return;
        }
        if (static_cast<size_t>(written) < buffer.size()) {
            writeLogText(LogStream::Out, buffer.data(), static_cast<size_t>(written));
            return;
        }
        buffer.resize(static_cast<size_t>(written) + 1);
    }
}

}  // namespace renderer
}  // namespace tarvo2d
