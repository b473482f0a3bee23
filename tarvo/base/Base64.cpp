/*
 * Decodes standard-alphabet Base64. A lazily built 256-entry table maps each byte to its 6-bit
 * value, or to -1 for bytes that are skipped. base64DecodeInto packs four values into three bytes
 * per group and finishes a group cut short by "=". A group left open with no "=" is an error, as
 * is output that would overflow. base64Decode sizes and allocates the output for that step and
 * frees it on error.
 */
#include "base/Base64.h"

#include "base/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvo2d {

namespace {

// 6-bit value of each alphabet character, -1 for every other byte.
struct DecodeTable {
    signed char value[256];
    DecodeTable() {
        std::memset(value, -1, sizeof(value));
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) {
            value[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        }
    }
};

const DecodeTable& decodeTable() {
    static const DecodeTable table;
    return table;
}

void reportError(const char* text) {
    writeLogText(LogStream::Err, text, std::strlen(text));
}

}  // namespace

int base64DecodeInto(const unsigned char* in, size_t inLength, unsigned char* out, size_t outCapacity,
                     size_t* outLength) {
    size_t written = 0;
    // Refuses a byte once the output is full or absent, and the caller then reports an error.
    auto put = [&](unsigned long byte) {
        if (written >= outCapacity || !out) {
            return false;
        }
        out[written++] = static_cast<unsigned char>(byte & 0xFF);
        return true;
    };
    auto finish = [&](int errors) {
        if (outLength) {
            *outLength = written;
        }
        return errors;
    };

    if (!in || inLength == 0) {
        return finish(0);
    }
    const DecodeTable& table = decodeTable();
    unsigned long accumulator = 0;
    // Each value is ORed into the low 6 bits and then shifted up by 6, except on the fourth. After
    // four values a, b, c and d the accumulator holds a<<18 | b<<12 | c<<6 | d, which yields three
    // bytes.
    int open = 0;  // alphabet characters of the current group
    size_t i = 0;
    for (; i < inLength && in[i] != '='; ++i) {
        const int value = table.value[in[i]];
        if (value < 0) {
            continue;
        }
        accumulator |= static_cast<unsigned long>(value);
        if (++open == 4) {
            if (!put(accumulator >> 16) || !put(accumulator >> 8) || !put(accumulator)) {
                return finish(1);
            }
            accumulator = 0;
            open = 0;
        } else {
            accumulator <<= 6;
        }
    }

    if (i < inLength) {  // stopped at "="; what follows it is ignored
        switch (open) {
            case 1:
                reportError("base64Decode: encoding incomplete: at least 2 bits missing\n");
                return finish(1);
            case 2:
                // Two values sit as v1<<12 | v2<<6, so shifting right by 10 gives v1's 6 bits
                // followed by v2's top 2 bits: one byte.
                if (!put(accumulator >> 10)) {
                    return finish(1);
                }
                break;
            case 3:
                // Three values sit as v1<<18 | v2<<12 | v3<<6, which yields two whole bytes. The
                // low bits of v3 are dropped.
                if (!put(accumulator >> 16) || !put(accumulator >> 8)) {
                    return finish(1);
                }
                break;
            default:
                break;
        }
    } else if (open > 0) {
        char message[80];
        // The report counts 6 bits for each missing character. For example, three values left open
        // give "at least 6 bits".
        std::snprintf(message, sizeof(message), "base64 encoding incomplete: at least %d bits truncated\n",
                      (4 - open) * 6);
        reportError(message);
        return finish(1);
    }
    return finish(0);
}

size_t base64Decode(const unsigned char* in, size_t inLength, unsigned char** out) {
    if (!out) {
        return 0;
    }
    // Three bytes for each whole four-character group, plus one. For example, 8 characters allow 7
    // bytes. Skipped characters only lower what is needed.
    const size_t capacity = (inLength / 4) * 3 + 1;
    *out = static_cast<unsigned char*>(std::malloc(capacity));
    if (!*out) {
        return 0;
    }
    size_t length = 0;
    // Any error frees the block, so the caller never receives partial output.
    if (base64DecodeInto(in, inLength, *out, capacity, &length) > 0) {
        std::free(*out);
        *out = nullptr;
        return 0;
    }
    return length;
}

}  // namespace tarvo2d
