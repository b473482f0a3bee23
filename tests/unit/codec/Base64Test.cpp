/*
 * Tests base64Decode, which allocates the output, and base64DecodeInto, which writes into a caller
 * buffer of fixed capacity. The decode helper presets the output pointer to a non-null sentinel
 * and takes ownership of the result, and a small test-side encoder builds inputs for the round
 * trip. Log capture checks that valid input logs nothing and that each kind of incomplete group
 * logs its own message.
 */
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "base/Base64.h"
#include "platform/Log.h"

#include <string>
#include <vector>

using namespace codec_test;
using tarvo2d::base64Decode;
using tarvo2d::base64DecodeInto;

namespace {

// text() is empty both for a null block and for zero length, so tests that care about the pointer
// check block directly.
struct Decoded {
    size_t length = 0;
    MallocBlock block;
    std::string text() const { return block ? std::string(block.get(), block.get() + length) : std::string(); }
};

Decoded decode(const std::string& text) {
    // The value 1 is never a real allocation, so a test expecting nullptr proves the callee
    // overwrote it.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    Decoded d;
    d.length = base64Decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &out);
    d.block.reset(out);
    return d;
}

// Test-side encoder from the RFC 4648 description.
std::string encode(const Bytes& data) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // Three bytes form a 24-bit value that splits into four 6-bit indices; "Man" becomes
        // "TWFu", as in the decode cases.
        const uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One leftover byte gives 8 bits, written as two characters with the low 4 bits zero, then
    // "==".
    if (data.size() - i == 1) {
        const uint32_t v = uint32_t(data[i]) << 16;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (data.size() - i == 2) {
        const uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += "=";
    }
    return out;
}

}  // namespace

// Valid input must decode with no error output and return a non-null block even when the result is
// empty, as for "" and "=TWFu".
TEST(Base64, DecodesValidText) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        // RFC 4648 section 10
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYmFy", "foobar"},
        // groups closed by "="
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TWFu", "Man"},
        // characters outside the alphabet are skipped
        {"TW\nFu", "Man"},
        {"TWFu\r\nTWFu\r\n", "ManMan"},
        {"  T Q = =", "M"},
        {"T*W#F-u", "Man"},
        // everything after "=" is ignored, errors included
        {"TQ==TWFu", "M"},
        {"TWE=T", "Ma"},
        {"TWFu=", "Man"},
        {"=TWFu", ""},
        {"+/+/", "\xFB\xFF\xBF"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case makes the error check see only this decode's messages.
        tarvo2d::ScopedLogCapture capture;
        const Decoded d = decode(c.in);
        EXPECT_EQ(c.out.size(), d.length) << c.in;
        EXPECT_EQ(c.out, d.text()) << c.in;
        EXPECT_NE(nullptr, d.block.get()) << c.in;
        EXPECT_EQ("", capture.err()) << c.in;
    }
}

// Two messages are expected: "=" arriving before a group has its bits, or the text ending
// mid-group; "TWF" holds 18 bits, 6 short of 24, and in "TWFuT\n" the newline is skipped, leaving
// a lone "T" 18 bits short.
TEST(Base64, IncompleteGroupsAreErrors) {
    struct Case {
        std::string in;
        std::string message;
    } cases[] = {
        {"T===", "base64Decode: encoding incomplete: at least 2 bits missing\n"},
        {"TWFuT=", "base64Decode: encoding incomplete: at least 2 bits missing\n"},
        {"TWF", "base64 encoding incomplete: at least 6 bits truncated\n"},
        {"TW", "base64 encoding incomplete: at least 12 bits truncated\n"},
        {"T", "base64 encoding incomplete: at least 18 bits truncated\n"},
        {"TWFuT\n", "base64 encoding incomplete: at least 18 bits truncated\n"},
    };
    for (const Case& c : cases) {
        tarvo2d::ScopedLogCapture capture;
        const Decoded d = decode(c.in);
        EXPECT_EQ(0u, d.length) << c.in;
        EXPECT_EQ(nullptr, d.block.get()) << c.in;
        EXPECT_EQ(c.message, capture.err()) << c.in;
        EXPECT_EQ("", capture.out()) << c.in;
    }
}

// Text with no alphabet characters succeeds with length 0 and a non-null block; the lone NUL shows
// the given length, not a terminator, bounds the read.
TEST(Base64, TextWithoutAlphabetCharactersDecodesToNothing) {
    for (const std::string& in : {std::string("\n\r\t "), std::string("!!!!"), std::string(1, '\0')}) {
        const Decoded d = decode(in);
        EXPECT_EQ(0u, d.length);
        EXPECT_NE(nullptr, d.block.get());
    }
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) {
        all[i] = static_cast<unsigned char>(i);
    }
    // n runs 0 to 10 one by one, then 47, 84, 121, 158, 195 and 232.
    for (size_t n = 0; n <= all.size(); n += (n < 10 ? 1 : 37)) {
        const Bytes data(all.begin(), all.begin() + n);
        std::string text = encode(data);
        // Wrap at 76 columns as MIME text does.
        for (size_t at = 76; at < text.size(); at += 78) {
            // The step is 78 because each inserted "\r\n" pushes the next 76-column mark two
            // places on.
            text.insert(at, "\r\n");
        }
        const Decoded d = decode(text);
        ASSERT_EQ(n, d.length) << n;
        EXPECT_EQ(data, Bytes(d.block.get(), d.block.get() + d.length)) << n;
    }
}

// A six-byte result is decoded into capacities 0 to 7; below 6 the call reports one error, the
// written count never exceeds the capacity, and the 8 guard bytes past it stay 0xEE.
TEST(Base64, DecodingStepNeverWritesPastItsBuffer) {
    const std::string in = "Zm9vYmFy";  // six bytes
    for (size_t capacity = 0; capacity <= 7; ++capacity) {
        std::vector<unsigned char> buffer(capacity + 8, 0xEE);
        // Preset to 99 so a call that left it unset would fail the bound check.
        size_t written = 99;
        const int errors = base64DecodeInto(reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                                            buffer.data(), capacity, &written);
        EXPECT_EQ(capacity < 6 ? 1 : 0, errors) << capacity;
        EXPECT_LE(written, capacity);
        for (size_t i = capacity; i < buffer.size(); ++i) {
            ASSERT_EQ(0xEE, buffer[i]) << "capacity " << capacity << " byte " << i;
        }
    }
}
