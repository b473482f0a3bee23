/*
 * Converts text between UTF-8, UTF-16 and UTF-32, checks UTF-8, formats and parses numbers, reads
 * the high-resolution counter, rounds up to powers of two and quotes text for script source.
 * decodeLenient turns each ill-formed part into U+FFFD and serves utf8ToWide, and through it
 * utf8ToAnsi. isUtf8Text and utf8ToUtf32 apply the same byte ranges strictly and stop at the first
 * bad byte. appendUtf8 is the encoder behind wideToUtf8. No function keeps state between calls;
 * the clock functions read the platform counter each time.
 */
#include "base/StringUtils.h"

#include "base/Clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace tarvo2d {

namespace {

// Substituted by the lenient decoder for each ill-formed part and by wideToUtf8 for each unpaired
// surrogate.
constexpr char32_t kReplacementCharacter = 0xFFFD;

// Inclusive at both ends; every lead and continuation check in this file goes through it.
bool inRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// Decodes one sequence of `text[0..length)` the lenient way: a well-formed
// sequence gives its code point; otherwise the maximal ill-formed subpart
// (the lead byte and the continuation bytes that were still acceptable) gives
// U+FFFD. Returns the number of bytes consumed (at least 1).
size_t decodeLenient(const unsigned char* text, size_t length, char32_t& codePoint) {
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t extra;
    // Only the second byte's bounds vary with the lead, which excludes overlongs, surrogates and
    // values above U+10FFFF; later bytes always take 80..BF.
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    // C0 and C1 could only encode values below U+0080, so they fall to the last branch with F5..FF
    // and stray continuation bytes.
    if (inRange(lead, 0xC2, 0xDF)) {
        extra = 1;
        codePoint = lead & 0x1F;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        extra = 2;
        codePoint = lead & 0x0F;
        // E0 needs A0 or more, so the result is at least U+0800; ED stops at 9F, so D800..DFFF can
        // never come out.
        if (lead == 0xE0) {
            secondLow = 0xA0;
        } else if (lead == 0xED) {
            secondHigh = 0x9F;
        }
    } else if (inRange(lead, 0xF0, 0xF4)) {
        extra = 3;
        codePoint = lead & 0x07;
        // F0 needs 90 or more, so the result is at least U+10000; F4 stops at 8F, so it is at most
        // U+10FFFF.
        if (lead == 0xF0) {
            secondLow = 0x90;
        } else if (lead == 0xF4) {
            secondHigh = 0x8F;
        }
    } else {
        codePoint = kReplacementCharacter;
        return 1;
    }
    // Each accepted continuation adds six bits. Example E2 82 AC: 0x2, then 0x82, then (0x82 << 6)
    // | 0x2C = 0x20AC.
    for (size_t i = 1; i <= extra; ++i) {
        const unsigned char low = i == 1 ? secondLow : 0x80;
        const unsigned char high = i == 1 ? secondHigh : 0xBF;
        if (i >= length || !inRange(text[i], low, high)) {
            codePoint = kReplacementCharacter;
            // Consumes the lead and the continuations already accepted but not the rejected byte,
            // which starts the next call. Example E2 82 41 gives U+FFFD for two bytes, then 'A'.
            return i;
        }
        codePoint = (codePoint << 6) | (text[i] & 0x3F);
    }
    return extra + 1;
}

// Every caller in this file passes either a joined pair (at most U+10FFFF), U+FFFD or a BMP unit
// outside D800..DFFF.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace

std::u16string utf8ToWide(const std::string& utf8) {
    std::u16string wide;
    // Like the Windows call with a length of -1: the text ends at its first NUL.
    const size_t length = strlen(utf8.c_str());
    // Length 0 covers both an empty string and one whose first byte is NUL.
    if (length == 0) {
        return wide;
    }
    // Each sequence yields at most one unit per byte it consumes (a four-byte sequence gives two),
    // so length units always suffice.
    wide.reserve(length);
    const auto* text = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t i = 0;
    while (i < length) {
        char32_t codePoint;
        i += decodeLenient(text + i, length - i, codePoint);
        // Example U+1F600: minus 0x10000 is 0xF600; the high unit is 0xD800 + 0x3D = 0xD83D and
        // the low one is 0xDC00 + 0x200 = 0xDE00.
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            wide += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            wide += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            wide += static_cast<char16_t>(codePoint);
        }
    }
    return wide;
}

std::string wideToUtf8(const std::u16string& wide) {
    std::string utf8;
    size_t length = 0;
    // Same NUL rule as utf8ToWide: conversion stops at the first zero unit.
    while (length < wide.size() && wide[length] != 0) {
        ++length;
    }
    // A lone unit becomes at most three bytes and a pair becomes four, so three bytes per unit is
    // enough.
    utf8.reserve(length * 3);
    for (size_t i = 0; i < length; ++i) {
        char32_t unit = wide[i];
        // A high surrogate is joined only with a low surrogate right after it. Example D83D DE00:
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            const char32_t low = wide[++i];
            appendUtf8(utf8, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(utf8, kReplacementCharacter);
        } else {
            appendUtf8(utf8, unit);
        }
    }
    return utf8;
}

std::string utf8ToAnsi(const std::string& utf8) {
    // The ANSI code page is UTF-8 here; the round trip keeps the Windows
    // behaviour of ending at NUL and replacing what cannot be decoded.
    return wideToUtf8(utf8ToWide(utf8));
}

bool isUtf8Text(const char* data, size_t length) {
    const auto* text = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    while (i < length) {
        const unsigned char lead = text[i];
        if (lead <= 0x7F) {
            ++i;
            continue;
        }
        size_t sequenceLength = 0;
        unsigned char low = 0x80;   // bounds of the second byte
        unsigned char high = 0xBF;
        if (inRange(lead, 0xC2, 0xDF)) {
            sequenceLength = 2;
        } else if (inRange(lead, 0xE0, 0xEF)) {
            sequenceLength = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;   // overlong below U+0800
            high = lead == 0xED ? 0x9F : 0xBF;  // surrogates
        } else if (inRange(lead, 0xF0, 0xF4)) {
            sequenceLength = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;   // overlong below U+10000
            high = lead == 0xF4 ? 0x8F : 0xBF;  // above U+10FFFF
        } else {
            return false;  // a continuation byte, C0, C1 or F5..FF as a lead
        }
        // Length is checked before any continuation byte is read; only the second byte takes the
        // lead-specific bounds.
        if (sequenceLength > length - i || !inRange(text[i + 1], low, high)) {
            return false;
        }
        for (size_t k = 2; k < sequenceLength; ++k) {
            if (!inRange(text[i + k], 0x80, 0xBF)) {
                return false;
            }
        }
        i += sequenceLength;
    }
    return true;
}

// Decoding goes into a local string moved into out only at the end, so every false return leaves
// out as it was.
bool utf8ToUtf32(const std::string& utf8, std::u32string& out) {
    if (utf8.empty()) {
        out.clear();
        return true;
    }
    const auto* text = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t length = utf8.size();
    std::u32string decoded;
    decoded.reserve(length);
    size_t i = 0;
    while (i < length) {
        const unsigned char lead = text[i];
        size_t sequenceLength;
        // The length comes from the lead alone, including the old five- and six-byte forms, so a
        // truncated sequence is refused before its lead is judged; both cases return false.
        if (lead <= 0xBF) {
            sequenceLength = 1;
        } else if (lead <= 0xDF) {
            sequenceLength = 2;
        } else if (lead <= 0xEF) {
            sequenceLength = 3;
        } else if (lead <= 0xF7) {
            sequenceLength = 4;
        } else if (lead <= 0xFB) {
            sequenceLength = 5;
        } else {
            sequenceLength = 6;
        }
        if (sequenceLength > length - i) {
            return false;  // incomplete
        }
        // Only ASCII and C2..F4 may lead; a continuation byte (length 1 above), C0, C1 and F5..FF
        // stop decoding here.
        if (sequenceLength > 4 || !(lead <= 0x7F || inRange(lead, 0xC2, 0xF4))) {
            return false;  // illegal
        }
        char32_t codePoint = sequenceLength == 1   ? lead
                             : sequenceLength == 2 ? (lead & 0x1F)
                             : sequenceLength == 3 ? (lead & 0x0F)
                                                   : (lead & 0x07);
        for (size_t k = 1; k < sequenceLength; ++k) {
            const unsigned char byte = text[i + k];
            unsigned char low = 0x80;
            unsigned char high = 0xBF;
            // Same second-byte narrowing as decodeLenient.
            if (k == 1) {
                if (lead == 0xE0) {
                    low = 0xA0;
                } else if (lead == 0xED) {
                    high = 0x9F;
                } else if (lead == 0xF0) {
                    low = 0x90;
                } else if (lead == 0xF4) {
                    high = 0x8F;
                }
            }
            if (!inRange(byte, low, high)) {
                return false;  // illegal
            }
            codePoint = (codePoint << 6) | (byte & 0x3F);
        }
        decoded += codePoint;
        i += sequenceLength;
    }
    out = std::move(decoded);
    return true;
}

std::string formatStringV(const char* format, va_list args) {
    // Allocated per call without throwing; a failed allocation or a null format gives an empty
    // string.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kFormatStringBufferSize]);
    if (!buffer || format == nullptr) {
        return std::string();
    }
    // Output is cut at the buffer size minus one; written is checked only for a negative error
    // code, and the result also ends at the first NUL the format produced.
    const int written = vsnprintf(buffer.get(), kFormatStringBufferSize, format, args);
    if (written < 0) {
        return std::string();
    }
    return std::string(buffer.get());
}

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string result = formatStringV(format, args);
    va_end(args);
    return result;
}

double parseDouble(const char* text) {
    if (text == nullptr) {
        return 0.0;
    }
    constexpr size_t kBufferSize = 256;
    constexpr size_t kDotWindow = 248;
    constexpr size_t kKeptDecimals = 7;
    char buffer[kBufferSize];
    // Bounded copy: a longer text is read up to its 255th character.
    size_t length = 0;
    // Copies at most 255 characters so the terminator always fits in the 256-byte buffer.
    while (length < kBufferSize - 1 && text[length] != '\0') {
        buffer[length] = text[length];
        ++length;
    }
    buffer[length] = '\0';
    // Searching only the first 248 characters keeps cut (dot + 1 + 7) at most 255, inside the
    // buffer. Example "1.123456789": dot at 1, cut 9, giving "1.1234567".
    const void* dot = memchr(buffer, '.', length < kDotWindow ? length : kDotWindow);
    if (dot != nullptr) {
        const size_t cut = static_cast<size_t>(static_cast<const char*>(dot) - buffer) + 1 + kKeptDecimals;
        // With seven or fewer digits after the dot, cut is at or past the end and nothing changes.
        if (cut < length) {
            buffer[cut] = '\0';
        }
    }
    return atof(buffer);
}

TimeOfDay timeOfDayFromCounter(int64_t counter, int64_t frequency) {
    TimeOfDay result;
    if (frequency <= 0) {
        return result;
    }
    // Example counter 2500, frequency 1000: 2 seconds, remainder 500, 500 * 1000000 / 1000 =
    // 500000 microseconds.
    const int64_t seconds = counter / frequency;
    // Whole integers: the remainder times a million stays far below 2^63 for
    // any realistic frequency. Through doubles, a large counter's
    // microseconds sometimes come out one short.
    const int64_t microseconds = (counter % frequency) * 1000000 / frequency;
    result.seconds = static_cast<int32_t>(seconds);
    result.microseconds = static_cast<int32_t>(microseconds);
    return result;
}

int getTimeOfDay(TimeOfDay* time) {
    if (time == nullptr) {
        return 0;
    }
    *time = timeOfDayFromCounter(platform::performanceCounter(), platform::performanceFrequency());
    // The result is 0 whether or not time was filled.
    return 0;
}

double getTimeInSeconds() {
    TimeOfDay now;
    getTimeOfDay(&now);
    // Seconds plus the fraction; the origin is that of the platform counter.
    return static_cast<double>(now.seconds) + static_cast<double>(now.microseconds) / 1000000.0;
}

int nextPOT(int x) {
    // Spreads the top set bit of x - 1 into every lower bit, then adds one. Example x = 5: 4
    // becomes 7, giving 8; x = 64: 63 stays 63, giving 64; x = 0 wraps to all ones, then to 0.
    uint32_t v = static_cast<uint32_t>(x) - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int>(v + 1u);
}

std::string quoteForScript(const std::string& text) {
    std::string out = "'";
    // Only a starting size; escapes grow the string as needed.
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // These six get short escapes and skip the generic handling below.
        switch (c) {
            case '\\': out += "\\\\"; continue;
            case '\'': out += "\\'"; continue;
            case '"': out += "\\\""; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        // Other control characters and DEL become \x with two lower-case hex digits; escaped holds
        // those four characters and the NUL.
        if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            out += escaped;
            continue;
        }
        // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end a line in older script
        // grammars.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // The three bytes become one escape and i skips the two continuation bytes; every
            // other byte from 0x80 up passes through as it is.
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    out += '\'';
    return out;
}

}  // namespace tarvo2d
