/*
 * Tests the string and time helpers: UTF-8 to UTF-16 and back, strict UTF-8 to UTF-32, the lenient
 * UTF-8 cleanup utf8ToAnsi, printf-style formatting with a size cap, parseDouble's truncation
 * rules, time of day from a performance counter, and nextPOT. Conversions are checked through
 * tables of named cases, a round trip over boundary code points and a seeded random-byte loop. The
 * lenient converters turn bad sequences into U+FFFD and stop at the first NUL, while utf8ToUtf32
 * rejects the whole input and leaves its output untouched.
 */
#include <gtest/gtest.h>

#include "base/StringUtils.h"
#include "platform/Clock.h"

#include <string>
#include <vector>

using namespace tarvo2d;

namespace {

// One conversion case: UTF-8 bytes and the UTF-16 text they match, with a name printed when the
// row fails.
struct WideCase {
    const char* name;
    std::string utf8;
    std::u16string wide;
};

}  // namespace

TEST(StringUtils, Utf8ToWideTable) {
    // A truncated sequence yields one replacement for the whole partial sequence, while the
    // overlong, surrogate and above U+10FFFF rows yield one replacement per byte.
    const std::vector<WideCase> cases = {
        {"empty", "", u""},
        {"ascii", "abc", u"abc"},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"ends at NUL", std::string("ab\0cd", 5), u"ab"},
        {"invalid lead", "a\xFFz", u"a\uFFFDz"},
        {"lone continuation", "\x80", u"\uFFFD"},
        {"truncated at end", "a\xE2\x82", u"a\uFFFD"},
        {"truncated before ascii", "\xE2\x82x", u"\uFFFDx"},
        {"overlong", "\xC0\x80", u"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"highest", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.wide, utf8ToWide(c.utf8)) << c.name;
    }
}

TEST(StringUtils, WideToUtf8Table) {
    // In this direction an unpaired surrogate, high or low, becomes the UTF-8 form of U+FFFD, and
    // a high surrogate at the very end counts as unpaired.
    const std::vector<WideCase> cases = {
        {"empty", "", u""},
        {"ascii", "abc", u"abc"},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xEF\xBF\xBF", u"\uFFFF"},
        {"pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"lone high", "\xEF\xBF\xBD" "a", std::u16string(u"\xD800" u"a")},
        {"lone low", "\xEF\xBF\xBD", std::u16string(1, char16_t(0xDC00))},
        {"high at end", "a\xEF\xBF\xBD", std::u16string(u"a\xD83D")},
        {"ends at NUL", "ab", std::u16string(u"ab\0cd", 5)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.utf8, wideToUtf8(c.wide)) << c.name;
    }
}

TEST(StringUtils, WideRoundTripKeepsValidText) {
    std::string text;
    // Code points at each edge of the one- to four-byte encodings, on either side of the surrogate
    // range, and the highest, 0x10FFFF.
    for (char32_t cp : {0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
        std::u32string one(1, cp);
        std::u16string wide;
        // Builds the surrogate pair by hand: 0x10000 gives 0xD800 0xDC00, and 0x10FFFF gives
        // 0xDBFF 0xDFFF.
        if (cp >= 0x10000) {
            wide += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            wide += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            wide += char16_t(cp);
        }
        const std::string utf8 = wideToUtf8(wide);
        EXPECT_EQ(wide, utf8ToWide(utf8)) << std::hex << cp;
        std::u32string decoded;
        ASSERT_TRUE(utf8ToUtf32(utf8, decoded)) << std::hex << cp;
        EXPECT_EQ(one, decoded) << std::hex << cp;
        text += utf8;
    }
    // Valid text without a NUL must pass through utf8ToAnsi unchanged.
    EXPECT_EQ(text, utf8ToAnsi(text));
}

TEST(StringUtils, Utf8ToAnsiIsUtf8WithReplacements) {
    EXPECT_EQ("caf\xC3\xA9", utf8ToAnsi("caf\xC3\xA9"));
    EXPECT_EQ("a\xEF\xBF\xBD" "b", utf8ToAnsi("a\xFF" "b"));
    // The first NUL ends the result, so the bytes after it are not copied.
    EXPECT_EQ("dir", utf8ToAnsi(std::string("dir\0/x", 6)));
    EXPECT_EQ("", utf8ToAnsi(""));
}

TEST(StringUtils, Utf8ToUtf32Table) {
    struct Case {
        const char* name;
        std::string utf8;
        bool ok;
        std::u32string expected;  // when ok
    };
    // Unlike utf8ToWide, this decoder keeps NUL as a code point, and any invalid sequence, even
    // one after valid text, fails the whole call.
    const std::vector<Case> cases = {
        {"emoji", "\xF0\x9F\x98\x80", true, U"\U0001F600"},
        {"mixed", "a\xC3\xA9\xE2\x82\xAC", true, U"a\u00E9\u20AC"},
        {"NUL is a code point", std::string("\0", 1), true, std::u32string(1, U'\0')},
        {"U+FFFF", "\xEF\xBF\xBF", true, U"\uFFFF"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true, U"\U0010FFFF"},
        {"overlong C0 80", "\xC0\x80", false, U""},
        {"overlong E0 9F 80", "\xE0\x9F\x80", false, U""},
        {"overlong F0 8F", "\xF0\x8F\xBF\xBF", false, U""},
        {"surrogate", "\xED\xA0\x80", false, U""},
        {"F5 lead", "\xF5\x80\x80\x80", false, U""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, U""},
        {"truncated", "\xE2\x82", false, U""},
        {"lone continuation", "\x80", false, U""},
        {"bad continuation", "\xC3\x28", false, U""},
        {"five-byte form", "\xF8\x88\x80\x80\x80", false, U""},
        {"six-byte form", "\xFC\x84\x80\x80\x80\x80", false, U""},
        {"valid then bad", "ok\xFF", false, U""},
    };
    for (const auto& c : cases) {
        // Prefilled so that a failing row shows the output was left as it was.
        std::u32string out = U"keep";
        EXPECT_EQ(c.ok, utf8ToUtf32(c.utf8, out)) << c.name;
        EXPECT_EQ(c.ok ? c.expected : U"keep", out) << c.name;
    }
}

TEST(StringUtils, Utf8ToUtf32OfEmptyEmptiesTheOutput) {
    std::u32string out = U"old";
    // Empty input succeeds and clears old content, unlike a failed call, which keeps it.
    EXPECT_TRUE(utf8ToUtf32("", out));
    EXPECT_TRUE(out.empty());
}

TEST(StringUtils, FormatString) {
    EXPECT_EQ("7-seven-1.50", formatString("%d-%s-%.2f", 7, "seven", 1.5));
    EXPECT_EQ("", formatString("%s", ""));
}

TEST(StringUtils, FormatStringCutsAtBufferSize) {
    // The result holds at most kFormatStringBufferSize - 1 characters; lengths just under, at and
    // over that limit are tried, plus one far beyond it.
    const size_t limit = kFormatStringBufferSize - 1;
    for (size_t length : {limit - 1, limit, limit + 1, size_t(200000)}) {
        const std::string text(length, 'x');
        const std::string result = formatString("%s", text.c_str());
        EXPECT_EQ(std::min(length, limit), result.size()) << length;
        // The cut result is still a plain prefix of x characters.
        EXPECT_EQ(std::string::npos, result.find_first_not_of('x'));
    }
}

TEST(StringUtils, ParseDoubleTable) {
    struct Case {
        std::string text;
        double expected;
    };
    // Without a '.' the exponent is kept, so 1e5 reads as 100000. After a '.' only seven decimals
    // are read, and anything later, exponent included, is ignored. Text that is not a number reads
    // as 0.
    const std::vector<Case> cases = {
        {"1.123456789", 1.1234567},
        {"1.1234567", 1.1234567},
        {"3.5", 3.5},
        {"-2.25", -2.25},
        {"12", 12.0},
        {"1e5", 100000.0},
        {"abc", 0.0},
        {"", 0.0},
        // Digits after the seventh decimal go, and an exponent with them.
        {"1.12345678e5", 1.1234567},
        {"0.99999999", 0.9999999},
        // A "." at index 241 (within the first 248 characters) cuts.
        {std::string(240, '0') + "1.123456789", 1.1234567},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.expected, parseDouble(c.text.c_str())) << c.text.size() << ": " << c.text;
    }
    EXPECT_EQ(0.0, parseDouble(nullptr));
}

TEST(StringUtils, ParseDoubleReadsOnlyTheFirst255Characters) {
    // 250 zeros, "3.25", then digits beyond the 255th character.
    const std::string text = std::string(250, '0') + "3.25" + std::string(46, '9');
    ASSERT_EQ(300u, text.size());
    // The first 255 characters are 250 zeros, 3.25 and one 9, so 3.259 is read and the 45 nines
    // beyond are ignored.
    EXPECT_DOUBLE_EQ(3.259, parseDouble(text.c_str()));
    const std::string digits(400, '1');
    // A run of 400 ones with no '.' reads the same as atof of its first 255 characters.
    EXPECT_DOUBLE_EQ(atof(digits.substr(0, 255).c_str()), parseDouble(digits.c_str()));
}

TEST(StringUtils, TimeOfDayFromCounterIsExact) {
    struct Case {
        int64_t counter;
        int64_t frequency;
        int32_t seconds;
        int32_t microseconds;
    };
    // Seconds are the whole part of counter / frequency, and microseconds are the remainder cut
    // down, not rounded. For example, 123456789012345678 at 1000000000 is 123456789 s with
    // 12345678 ticks left, and 12345.678 µs becomes 12345. Likewise 36000000000123 at 10000000
    // leaves 123 ticks, and 12.3 becomes 12.
    const std::vector<Case> cases = {
        {0, 1000000000, 0, 0},
        {1500000, 1000000, 1, 500000},
        {999999999, 1000000000, 0, 999999},
        {123456789012345678, 1000000000, 123456789, 12345},
        // Computed through doubles this one comes out a microsecond short.
        {86207291104857000, 1000000000, 86207291, 104857},
        {36000000000123, 10000000, 3600000, 12},
    };
    for (const auto& c : cases) {
        const TimeOfDay t = timeOfDayFromCounter(c.counter, c.frequency);
        EXPECT_EQ(c.seconds, t.seconds) << c.counter;
        EXPECT_EQ(c.microseconds, t.microseconds) << c.counter;
    }
}

TEST(StringUtils, GetTimeOfDayFollowsTheCounter) {
    // A null record is accepted and returns 0.
    EXPECT_EQ(0, getTimeOfDay(nullptr));
    const int64_t frequency = platform::performanceFrequency();
    ASSERT_GT(frequency, 0);
    const double before = double(platform::performanceCounter()) / double(frequency);
    TimeOfDay t;
    EXPECT_EQ(0, getTimeOfDay(&t));
    const double seconds = getTimeInSeconds();
    const double after = double(platform::performanceCounter()) / double(frequency);
    EXPECT_GE(t.microseconds, 0);
    EXPECT_LT(t.microseconds, 1000000);
    const double fromRecord = t.seconds + t.microseconds / 1e6;
    // The record is cut to whole microseconds, so it may sit up to 1e-6 below the counter reading
    // taken before it.
    EXPECT_GE(fromRecord, before - 1e-6);
    EXPECT_LE(fromRecord, seconds);
    EXPECT_LE(seconds, after + 1e-6);
}

TEST(StringUtils, CounterNeverGoesBack) {
    int64_t last = platform::performanceCounter();
    // The performance counter must never decrease over 1000 back-to-back reads.
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = platform::performanceCounter();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(StringUtils, NextPOTTable) {
    // 0 maps to 0 and exact powers of two map to themselves; other values round up to the next
    // power, tested up to 1 << 30.
    const std::vector<std::pair<int, int>> cases = {
        {0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {64, 64}, {65, 128}, {100, 128},
        {1023, 1024}, {(1 << 29) + 1, 1 << 30}, {1 << 30, 1 << 30},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, nextPOT(c.first)) << c.first;
    }
}

TEST(StringUtils, RandomBytesDecodeConsistently) {
    // A fixed-seed mutation loop over byte strings biased toward UTF-8 lead
    // and continuation bytes; run under the sanitizers it also proves the
    // decoders stay inside their input.
    uint32_t state = 12345;
    // A linear congruential step that returns the top 24 of the state's 32 bits.
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF,
                                         0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFC, 0xFF};
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        // Lengths run from 0 to 11; one byte in three is fully random and the rest come from
        // interesting.
        const size_t length = next() % 12;
        for (size_t i = 0; i < length; ++i) {
            bytes += static_cast<char>(next() % 3 == 0 ? next() & 0xFF : interesting[next() % sizeof(interesting)]);
        }
        const std::u16string wide = utf8ToWide(bytes);
        // No unpaired surrogates come out.
        for (size_t i = 0; i < wide.size(); ++i) {
            // A high surrogate must be followed by a low one, and a low one may appear only as the
            // second half of a pair.
            if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF) {
                ASSERT_LT(i + 1, wide.size());
                ASSERT_TRUE(wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF);
                ++i;
            } else {
                ASSERT_FALSE(wide[i] >= 0xDC00 && wide[i] <= 0xDFFF);
            }
        }
        // The lenient path always yields valid UTF-8.
        const std::string ansi = utf8ToAnsi(bytes);
        std::u32string decoded;
        ASSERT_TRUE(utf8ToUtf32(ansi, decoded));
        // Text the strict decoder accepts passes through unchanged (up to NUL).
        std::u32string strict;
        if (utf8ToUtf32(bytes, strict)) {
            // Compares up to the first NUL, since utf8ToAnsi stops there; with no NUL, find
            // returns npos and the whole input is compared.
            ASSERT_EQ(bytes.substr(0, bytes.find('\0')), ansi);
        }
    }
}
