// Engine log output.
//
// `tarvo2d::log` is the engine's general log: printf-style UTF-8 text written
// with a trailing newline to the debugger output and to standard output, with
// no level and no tag. The script wrapper and the renderer have their own
// tagged lines but write through `writeLogText` too, so one installed sink
// sees everything the engine prints.
//
// Threads: any. Calls from several threads may interleave on the streams; an
// installed sink is called under a lock, one text at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tarvo2d {

enum class LogStream { Out, Err };

// Receives each text exactly as it would be written (newline included).
using LogSink = std::function<void(LogStream stream, const std::string& text)>;

// Replaces the standard streams with `sink` for every engine log text; an
// empty sink restores the streams. Returns the sink that was installed before.
LogSink setLogSink(LogSink sink);

// Writes `text` to the debugger output and to `stream` (or to the sink).
void writeLogText(LogStream stream, const char* text, size_t length);

// Formats and writes one line to standard output.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// RAII capture for tests and tools: collects every text while alive.
class [[nodiscard]] ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    // All text written to standard output / error so far, in order.
    std::string out() const;
    std::string err() const;
    // Both streams in the order written.
    std::string all() const;
    void clear();

private:
    struct State;
    State* _state;
    LogSink _previous;
};

}  // namespace tarvo2d
