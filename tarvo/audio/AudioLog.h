// The audio subsystem's own log line.
//
// `audioLog` is the logger of the OpenAL back end, the decoded-audio cache, the
// players and the decoders. Each line starts with a level letter, "/", a tag
// and the source line in parentheses ("E/AudioCache (192): ..."). Lines of
// level E and W go to standard error, the others to standard output, both
// through `tarvo2d::writeLogText`, so `tarvo2d::ScopedLogCapture` sees them in
// tests.
//
// Threads: any (decoding, streaming and main threads all log).
#pragma once

namespace tarvo2d {

// Formats one line (printf style), appends "\n" and writes it. Text of any
// length is written whole.
void audioLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tarvo2d
