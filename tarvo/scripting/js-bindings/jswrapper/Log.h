// Log output of the script bridge.
//
// Every line of the script wrapper begins with a level letter and the tag,
// "D/jswrapper (<line>): " for debug lines (standard output) and
// "E/jswrapper (<line>): " for errors (standard error), where <line> is the
// source line of the statement that logs. Both also go to the debugger output
// through the engine log (platform/Log.h), so one installed sink sees them.
//
// Threads: any; no lock is taken, lines of two threads may interleave.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace se {

enum class LogStream { Out, Err };

// Formats and writes to standard output (and the debugger output).
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats and writes to standard error (and the debugger output).
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats and writes to the given stream in chunks of at most kLogChunkBytes,
// each cut at a UTF-8 code-point boundary.
void logToStream(LogStream stream, const char* format, va_list args);

constexpr size_t kLogChunkBytes = 16384;

}  // namespace se

#define SE_STRINGIFY_(x) #x
#define SE_STRINGIFY(x) SE_STRINGIFY_(x)

// Debug and error lines whose tag carries the given source line number.
#define SE_LOGD_AT(line, fmt, ...) ::se::log("D/jswrapper (" #line "): " fmt, ##__VA_ARGS__)
#define SE_LOGE_AT(line, fmt, ...) ::se::logError("E/jswrapper (" #line "): " fmt, ##__VA_ARGS__)
// The same with the line of the statement itself.
#define SE_LOGD(fmt, ...) ::se::log("D/jswrapper (" SE_STRINGIFY(__LINE__) "): " fmt, ##__VA_ARGS__)
#define SE_LOGE(fmt, ...) ::se::logError("E/jswrapper (" SE_STRINGIFY(__LINE__) "): " fmt, ##__VA_ARGS__)

// A reported error: one line "[ERROR] (<file>, <line>): <message>\n".
#define SE_REPORT_ERROR(fmt, ...)                                                                     \
    ::se::logError("E/jswrapper (" SE_STRINGIFY(__LINE__) "): [ERROR] (" __FILE__ ", " SE_STRINGIFY( \
        __LINE__) "): " fmt "\n",                                                                     \
                   ##__VA_ARGS__)

// A failed precondition: the "jsb: ERROR" line naming file, line and function,
// then the message (no line break of its own); the enclosing function returns
// `ret`.
#define SE_PRECONDITION_FAIL_(funcName, fmt, ...)                                                     \
    do {                                                                                              \
        ::se::logError("E/jswrapper (" SE_STRINGIFY(__LINE__) "): jsb: ERROR: File %s: Line: %d, Function: %s\n", \
                       __FILE__, __LINE__, funcName);                                                 \
        ::se::logError("E/jswrapper (" SE_STRINGIFY(__LINE__) "): " fmt, ##__VA_ARGS__);               \
    } while (0)

#define SE_PRECONDITION2(cond, ret, fmt, ...)                 \
    do {                                                      \
        if (!(cond)) {                                        \
            SE_PRECONDITION_FAIL_(__FUNCTION__, fmt, ##__VA_ARGS__); \
            return ret;                                       \
        }                                                     \
    } while (0)

#define SE_PRECONDITION2_VOID(cond, fmt, ...)                 \
    do {                                                      \
        if (!(cond)) {                                        \
            SE_PRECONDITION_FAIL_(__FUNCTION__, fmt, ##__VA_ARGS__); \
            return;                                           \
        }                                                     \
    } while (0)
