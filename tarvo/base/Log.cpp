/*
 * Routes every engine log text through writeLogText. With a sink installed, it hands the text to
 * that sink under a mutex; without one, it writes to the debugger output and to stdout or stderr.
 * log formats into a growing buffer and appends the newline before writing. ScopedLogCapture
 * installs a sink that appends into its heap State and puts back the previous sink when destroyed.
 */
#include "base/Log.h"

#include "base/DebuggerOutput.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace tarvo2d {

namespace {

constexpr size_t kLogChunk = 16384;

// A function-local static, so the mutex exists on first use, even when that use comes from another
// static initializer.
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

}  // namespace

LogSink setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void writeLogText(LogStream stream, const char* text, size_t length) {
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        if (currentSink()) {
            // The sink runs with the lock held, so it must not call writeLogText or setLogSink,
            // which would lock the same non-recursive mutex.
            currentSink()(stream, std::string(text, length));
            return;
        }
    }
    // Done outside the lock, so writers on several threads may interleave on the streams.
    platform::writeDebuggerOutput(text, length);
    FILE* out = stream == LogStream::Err ? stderr : stdout;
    fwrite(text, 1, length, out);
    fflush(out);
}

void log(const char* format, ...) {
    // Format into 16 KiB first; on overflow grow by doubling until it fits.
    std::vector<char> buffer(kLogChunk);
    for (;;) {
        va_list args;
        // va_start is redone on each pass because a va_list cannot be reused once vsnprintf has
        // consumed it.
        va_start(args, format);
        const size_t room = buffer.size() - 3;
        const int written = vsnprintf(buffer.data(), room, format, args);
        va_end(args);
        if (written < 0) {
            return;
        }
        if (static_cast<size_t>(written) < room) {
            buffer.resize(static_cast<size_t>(written));
            break;
        }
        // e.g. at 16384 bytes the room is 16381, so a 20000-character result does not fit; the
        // buffer grows to 32768 and formatting runs again.
        buffer.resize(buffer.size() * 2);
    }
    buffer.push_back('\n');
    writeLogText(LogStream::Out, buffer.data(), buffer.size());
}

struct ScopedLogCapture::State {
    mutable std::mutex mutex;
    std::string out;
    std::string err;
    std::string all;
};

ScopedLogCapture::ScopedLogCapture() : _state(new State) {
    State* state = _state;
    // The lambda holds only the State pointer; the destructor restores the previous sink, which
    // takes the sink mutex, before deleting State, so the lambda never runs on a deleted State.
    _previous = setLogSink([state](LogStream stream, const std::string& text) {
        std::lock_guard<std::mutex> lock(state->mutex);
        (stream == LogStream::Err ? state->err : state->out) += text;
        state->all += text;
    });
}

ScopedLogCapture::~ScopedLogCapture() {
    setLogSink(std::move(_previous));
    delete _state;
}

std::string ScopedLogCapture::out() const {
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->out;
}

std::string ScopedLogCapture::err() const {
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->err;
}

std::string ScopedLogCapture::all() const {
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->all;
}

void ScopedLogCapture::clear() {
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->out.clear();
    _state->err.clear();
    _state->all.clear();
}

}  // namespace tarvo2d
