/*
 * Formats a printf-style line into a buffer that grows until the text fits, appends a newline, and
 * sends the line to standard error when it begins with "E/" or "W/", otherwise to standard output.
 */
#include "audio/AudioLog.h"

#include "platform/Log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace tarvo2d {

void audioLog(const char* format, ...) {
    std::string text(16384, '\0');
    for (;;) {
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(&text[0], text.size() - 2, format, args);
        va_end(args);
        if (n < 0) {
            return;
        }
        if (static_cast<size_t>(n) < text.size() - 2) {
            text.resize(static_cast<size_t>(n));
            break;
        }
        // The text did not fit, so the buffer grows to at least twice its size or n + 3, whichever
        // is larger, and formatting starts over.
        text.assign(text.size() * 2 > static_cast<size_t>(n) + 3 ? text.size() * 2 : static_cast<size_t>(n) + 3,
                    '\0');
    }
    text.push_back('\n');
    const bool isError = !text.empty() && (text[0] == 'E' || text[0] == 'W') && text.size() > 1 && text[1] == '/';
    writeLogText(isError ? LogStream::Err : LogStream::Out, text.data(), text.size());
}

}  // namespace tarvo2d
