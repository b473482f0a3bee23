// Text encoding utilities.
//
// Small stateless helpers shared across the engine: conversions between the
// engine's UTF-8 text and UTF-16 / the ANSI code page, a strict UTF-8 to
// UTF-32 decoder for text layout, printf-style formatting into a string, the
// engine's decimal parser, a high-resolution clock, the next power of two
// and the quoting of text for script source.
//
// Needs: base/Clock.h for the counter. On Linux the ANSI code page is
// UTF-8, so `utf8ToAnsi` only normalises the text.
//
// Threads: every function may be called from any thread.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace tarvo2d {

// Size of the buffer `formatString` formats into; results are cut at one less.
constexpr size_t kFormatStringBufferSize = 102400;

// UTF-8 -> UTF-16. The text ends at its first NUL. Invalid UTF-8 is not an
// error: each maximal ill-formed subpart becomes one U+FFFD.
std::u16string utf8ToWide(const std::string& utf8);

// UTF-16 -> UTF-8. The text ends at its first NUL. An unpaired surrogate
// becomes U+FFFD.
std::string wideToUtf8(const std::u16string& wide);

// UTF-8 -> the ANSI code page (used for paths given to `fopen` and the zip
// reader). Here the code page is UTF-8: the result is the text up to its first
// NUL with invalid sequences replaced by U+FFFD.
std::string utf8ToAnsi(const std::string& utf8);

// Strict UTF-8 -> UTF-32. On success `out` holds exactly the decoded code
// points and the result is true (an empty input empties `out`). On an
// ill-formed or truncated sequence the result is false and `out` is left as
// it was. Overlong forms, surrogates and code points above U+10FFFF are
// ill-formed.
bool utf8ToUtf32(const std::string& utf8, std::u32string& out);

// Whether all `length` bytes are well-formed UTF-8 (the same rule as
// utf8ToUtf32: no overlong form, no surrogate, nothing above U+10FFFF, no
// truncated sequence). U+0000 is well-formed. The writers that store text
// (property lists, the local store) take only such text: a script text
// with a lone surrogate reaches native code as that surrogate's three-byte
// form, which is not UTF-8, and is refused there rather than changed.
bool isUtf8Text(const char* data, size_t length);
inline bool isUtf8Text(const std::string& text) { return isUtf8Text(text.data(), text.size()); }

// printf-style formatting into a string, cut at kFormatStringBufferSize - 1
// characters. Empty when the buffer cannot be allocated.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The engine's decimal parser: `atof` of the text with every digit beyond the
// seventh after a "." (standing within the first 248 characters) dropped, so
// "1.123456789" gives 1.1234567. Only the first 255 characters are read. A
// null text gives 0.
double parseDouble(const char* text);

// Seconds and microseconds of the high-resolution counter (not the calendar).
struct TimeOfDay {
    int32_t seconds = 0;
    int32_t microseconds = 0;
};

// Splits a counter reading into whole seconds and microseconds (exact
// integer arithmetic, so large counters keep their low digits).
TimeOfDay timeOfDayFromCounter(int64_t counter, int64_t frequency);

// Fills `time` from the high-resolution counter and returns 0; a null `time`
// returns 0 and does nothing.
int getTimeOfDay(TimeOfDay* time);

// The high-resolution counter in seconds (origin as for getTimeOfDay).
double getTimeInSeconds();

// The smallest power of two >= x for 1 <= x <= 2^30 (1 -> 1, 3 -> 4,
// 64 -> 64); 0 gives 0.
int nextPOT(int x);

// `text` as a single-quoted script string literal, quotes included, that
// evaluates to exactly `text`: backslash, both quotes, line feed, carriage
// return and tab escaped, every other control character and DEL as a
// two-digit hex escape, U+2028 and U+2029 as four-digit escapes (they end a
// line inside a literal in older script grammars); every other byte passes
// through. The one way native code puts outside text into script source.
std::string quoteForScript(const std::string& text);

}  // namespace tarvo2d
