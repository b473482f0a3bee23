#include "base/ZipUtils.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo2d {

namespace {

constexpr size_t kQzzHeaderLength = 16;
constexpr size_t kQzzCipherOffset = 12;     // the cipher starts at the length field
constexpr size_t kQzzSecureWords = 512;     // every word of these is combined
constexpr size_t kQzzSparseDistance = 64;   // then only every 64th word
constexpr uint16_t kQzzMaxPlainVersion = 2;
// Deflate cannot expand its input by more than 1032 to 1; a header that
// promises more than this (plus some slack for tiny streams) is refused
// before anything is allocated.
constexpr uint64_t kDeflateMaxRatio = 1032;
constexpr uint64_t kDeflateRatioSlack = 1024;
constexpr uint32_t kTeaDelta = 0x9E3779B9u;

std::atomic<size_t> s_inflateLimit{ArchiveUtils::kDefaultInflateLimit};

using KeyStream = std::array<uint32_t, ArchiveUtils::kQzzKeyStreamWords>;

// The container key and the stream made from it. The stream is rebuilt from
// the seed (all zeros) whenever a key part changes, so it depends on the
// current key only.
struct QzzKeyState {
    std::mutex mutex;
    uint32_t parts[4] = {0, 0, 0, 0};
    std::shared_ptr<const KeyStream> stream;  // null: not built for this key
};

QzzKeyState& keyState() {
    static QzzKeyState state;
    return state;
}

std::shared_ptr<const KeyStream> buildKeyStream(const uint32_t key[4]) {
    auto stream = std::make_shared<KeyStream>();
    KeyStream& s = *stream;
    s.fill(0);  // the fixed seed
    const size_t n = s.size();
    uint32_t sum = 0;
    uint32_t z = s[n - 1];
    uint32_t y = 0;
    for (int round = 0; round < 6; ++round) {
        sum += kTeaDelta;
        const uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        auto mx = [&]() {
            return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
        };
        for (; p < n - 1; ++p) {
            y = s[p + 1];
            z = s[p] += mx();
        }
        y = s[0];
        z = s[n - 1] += mx();
    }
    return stream;
}

std::shared_ptr<const KeyStream> currentKeyStream() {
    QzzKeyState& state = keyState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.stream) {
        state.stream = buildKeyStream(state.parts);
    }
    return state.stream;
}

uint16_t readBE16(const unsigned char* p) {
    return uint16_t((unsigned(p[0]) << 8) | unsigned(p[1]));
}

uint32_t readBE32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t readLE32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void writeLE32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Calls `combine(index, keyWord)` for each word the container cipher touches.
template <typename Combine>
void forEachCipheredWord(size_t count, const KeyStream& stream, Combine combine) {
    size_t b = 0;
    size_t i = 0;
    for (; i < count && i < kQzzSecureWords; ++i) {
        combine(i, stream[b]);
        b = (b + 1) % stream.size();
    }
    for (; i < count; i += kQzzSparseDistance) {
        combine(i, stream[b]);
        b = (b + 1) % stream.size();
    }
}

}  // namespace

bool ArchiveUtils::isGZipBuffer(const unsigned char* buffer, size_t length) {
    return buffer && length > 1 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

ptrdiff_t ArchiveUtils::inflateMemory(const unsigned char* in, size_t inLength, unsigned char** out) {
    return inflateMemoryWithHint(in, inLength, out, kInflateHint);
}

void ArchiveUtils::setInflateLimit(size_t bytes) {
    s_inflateLimit.store(bytes);
}

size_t ArchiveUtils::getInflateLimit() {
    return s_inflateLimit.load();
}

ptrdiff_t ArchiveUtils::inflateMemoryWithHint(const unsigned char* in, size_t inLength, unsigned char** out,
                                              size_t outLengthHint) {
    if (!out) {
        return 0;
    }
    *out = nullptr;
    if (!in || inLength == 0) {
        return 0;
    }
    const size_t limit = std::min<size_t>(getInflateLimit(), PTRDIFF_MAX);
    size_t capacity = std::min(std::max<size_t>(outLengthHint, 1), std::max<size_t>(limit, 1));
    auto* block = static_cast<unsigned char*>(std::malloc(capacity));
    if (!block) {
        return 0;
    }

    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    // 15 window bits plus 32: a zlib or a gzip header is recognised.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {
        std::free(block);
        return 0;
    }

    size_t inUsed = 0;   // input handed to zlib so far
    size_t written = 0;  // output zlib produced so far
    bool ok = false;
    for (;;) {
        // zlib counts in unsigned int; larger buffers are fed in slices.
        if (stream.avail_in == 0 && inUsed < inLength) {
            const size_t slice = std::min<size_t>(inLength - inUsed, UINT_MAX);
            stream.next_in = const_cast<Bytef*>(in + inUsed);
            stream.avail_in = static_cast<uInt>(slice);
            inUsed += slice;
        }
        if (stream.avail_out == 0 && written < capacity) {
            const size_t slice = std::min<size_t>(capacity - written, UINT_MAX);
            stream.next_out = block + written;
            stream.avail_out = static_cast<uInt>(slice);
        }
        const uInt outBefore = stream.avail_out;
        const int rc = ::inflate(&stream, Z_NO_FLUSH);
        written += outBefore - stream.avail_out;

        if (rc == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            break;  // Z_NEED_DICT, Z_DATA_ERROR, Z_MEM_ERROR, Z_STREAM_ERROR
        }
        if (stream.avail_out != 0) {
            // Output room is left, so zlib stopped for want of input.
            if (rc == Z_OK && stream.avail_in != 0) {
                continue;
            }
            if (stream.avail_in == 0 && inUsed < inLength) {
                continue;  // the next slice of a very large input
            }
            break;  // truncated stream: a data error
        }
        if (written < capacity) {
            continue;  // the next slice of a very large output block
        }
        // The block is full and the stream goes on: double it, up to the limit.
        if (capacity >= limit) {
            break;
        }
        const size_t grown = capacity > limit / 2 ? limit : capacity * 2;
        auto* bigger = static_cast<unsigned char*>(std::realloc(block, grown));
        if (!bigger) {
            break;  // memory error
        }
        block = bigger;
        capacity = grown;
    }
    inflateEnd(&stream);

    if (!ok) {
        std::free(block);
        return 0;
    }
    *out = block;
    return static_cast<ptrdiff_t>(written);
}

bool ArchiveUtils::isQzzBuffer(const unsigned char* buffer, size_t length) {
    return buffer && length > 15 && buffer[0] == 'Q' && buffer[1] == 'Z' && buffer[2] == 'Z' &&
           (buffer[3] == '!' || buffer[3] == 'p');
}

ptrdiff_t ArchiveUtils::inflateQzzBuffer(const unsigned char* buffer, size_t length, unsigned char** out) {
    if (!out) {
        return -1;
    }
    *out = nullptr;
    if (!isQzzBuffer(buffer, length)) {
        return -1;
    }
    const uint16_t compression = readBE16(buffer + 4);
    const uint16_t version = readBE16(buffer + 6);

    // Bytes from offset 12 on: the caller's for a plain container, a private
    // deciphered copy for an enciphered one.
    const unsigned char* tail = buffer + kQzzCipherOffset;
    std::vector<unsigned char> deciphered;
    if (buffer[3] == '!') {
        if (version > kQzzMaxPlainVersion || compression != 0) {
            return -1;
        }
    } else {
        if (version != 0 || compression != 0) {
            return -1;
        }
        deciphered.assign(tail, buffer + length);
        const size_t words = deciphered.size() / 4;
        const std::shared_ptr<const KeyStream> stream = currentKeyStream();
        unsigned char* bytes = deciphered.data();
        forEachCipheredWord(words, *stream, [bytes](size_t i, uint32_t key) {
            writeLE32(bytes + 4 * i, readLE32(bytes + 4 * i) ^ key);
        });
        tail = deciphered.data();
    }

    const uint32_t expected = readBE32(tail);
    const unsigned char* source = tail + (kQzzHeaderLength - kQzzCipherOffset);
    const uint64_t sourceLength = length - kQzzHeaderLength;
    if (sourceLength > std::numeric_limits<uLong>::max() || expected > getInflateLimit() || expected > sourceLength * kDeflateMaxRatio + kDeflateRatioSlack) {
        return -1;
    }

    // One spare byte keeps the block non-empty for an empty payload.
    auto* block = static_cast<unsigned char*>(std::malloc(size_t(expected) + 1));
    if (!block) {
        return -1;
    }
    uLongf produced = expected;
    const int rc = uncompress(block, &produced, source, static_cast<uLong>(sourceLength));
    if (rc != Z_OK || produced != expected) {
        std::free(block);
        return -1;
    }
    *out = block;
    return static_cast<ptrdiff_t>(expected);
}

void ArchiveUtils::setQzzKeyPart(int index, uint32_t value) {
    if (index < 0 || index > 3) {
        return;
    }
    QzzKeyState& state = keyState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.parts[index] != value) {
        state.parts[index] = value;
        state.stream.reset();
    }
}

void ArchiveUtils::setQzzKey(uint32_t k1, uint32_t k2, uint32_t k3, uint32_t k4) {
    setQzzKeyPart(0, k1);
    setQzzKeyPart(1, k2);
    setQzzKeyPart(2, k3);
    setQzzKeyPart(3, k4);
}

void ArchiveUtils::decipherQzzWords(uint32_t* words, size_t count) {
    if (!words || count == 0) {
        return;
    }
    const std::shared_ptr<const KeyStream> stream = currentKeyStream();
    forEachCipheredWord(count, *stream, [words](size_t i, uint32_t key) { words[i] ^= key; });
}

}  // namespace tarvo2d
