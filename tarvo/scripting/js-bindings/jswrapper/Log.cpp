#include "scripting/js-bindings/jswrapper/Log.h"

#include "platform/Log.h"

#include <cstdlib>
#include <cstring>

namespace se {

namespace {

// Length of the longest prefix of text[0, limit) that ends on a code-point
// boundary: never splits a multi-byte UTF-8 sequence (unless the sequence is
// malformed, in which case the byte limit holds).
size_t cutAtCodePoint(const char* text, size_t limit) {
    size_t cut = limit;
    // Step back over continuation bytes (10xxxxxx) to the lead byte.
    size_t back = 0;
    while (cut > 0 && back < 4 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
        ++back;
    }
    if (cut == 0 || back == 4) {
        return limit;
    }
    return cut;
}

}  // namespace

void logToStream(LogStream stream, const char* format, va_list args) {
    size_t size = kLogChunkBytes;
    char* buffer = static_cast<char*>(malloc(size));
    if (buffer == nullptr) {
        return;
    }
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        const int written = vsnprintf(buffer, size - 3, format, copy);
        va_end(copy);
        if (written < 0) {
            free(buffer);
            return;
        }
        if (static_cast<size_t>(written) < size - 3) {
            break;
        }
        size *= 2;
        char* grown = static_cast<char*>(realloc(buffer, size));
        if (grown == nullptr) {
            free(buffer);
            return;
        }
        buffer = grown;
    }
    const size_t length = strlen(buffer);
    const tarvo2d::LogStream target = stream == LogStream::Err ? tarvo2d::LogStream::Err : tarvo2d::LogStream::Out;
    size_t offset = 0;
    do {
        size_t chunk = length - offset;
        if (chunk > kLogChunkBytes) {
            chunk = cutAtCodePoint(buffer + offset, kLogChunkBytes);
        }
        tarvo2d::writeLogText(target, buffer + offset, chunk);
        offset += chunk;
    } while (offset < length);
    free(buffer);
}

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logToStream(LogStream::Out, format, args);
    va_end(args);
}

void logError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logToStream(LogStream::Err, format, args);
    va_end(args);
}

}  // namespace se
