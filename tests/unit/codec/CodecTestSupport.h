// Test-side helpers for the codec tests: zlib writers, a writer for the
// compressed container, an XXTEA reference written straight from the
// published Corrected Block TEA description, and scoped settings.
#pragma once

#include "base/ZipUtils.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace codec_test {

using Bytes = std::vector<unsigned char>;

inline Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Deterministic filler that compresses a little but not to nothing.
inline Bytes patternBytes(size_t n, uint32_t seed = 1) {
    Bytes out(n);
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<unsigned char>((x >> 16) % 23 + 'a');
    }
    return out;
}

// windowBits 15 + 16: gzip; 15: zlib; -15: raw deflate.
inline Bytes deflateBytes(const Bytes& data, int windowBits, int level = Z_DEFAULT_COMPRESSION) {
    z_stream s;
    std::memset(&s, 0, sizeof(s));
    if (deflateInit2(&s, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    Bytes out(deflateBound(&s, data.size()) + 64);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    if (rc != Z_STREAM_END) {
        throw std::runtime_error("deflate");
    }
    return out;
}

inline Bytes gzipBytes(const Bytes& data) { return deflateBytes(data, 15 + 16); }
inline Bytes zlibBytes(const Bytes& data) { return deflateBytes(data, 15); }

// Words from offset 12 on, combined with the key stream: enciphering and
// deciphering are the same operation.
inline void encipherContainerTail(Bytes& container) {
    const size_t count = (container.size() - 12) / 4;
    std::vector<uint32_t> words(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = container.data() + 12 + 4 * i;
        words[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    tarvo2d::ArchiveUtils::decipherQzzWords(words.data(), words.size());
    for (size_t i = 0; i < count; ++i) {
        unsigned char* p = container.data() + 12 + 4 * i;
        p[0] = static_cast<unsigned char>(words[i]);
        p[1] = static_cast<unsigned char>(words[i] >> 8);
        p[2] = static_cast<unsigned char>(words[i] >> 16);
        p[3] = static_cast<unsigned char>(words[i] >> 24);
    }
}

struct ContainerSpec {
    char kind = '!';          // '!' plain, 'p' enciphered
    uint16_t compression = 0;
    uint16_t version = 0;
    bool overrideLength = false;
    uint32_t length = 0;      // used when overrideLength
};

// Writes a container around a zlib stream of `payload`.
inline Bytes makeContainer(const Bytes& payload, const ContainerSpec& spec = {}) {
    Bytes out = {'Q', 'Z', 'Z', static_cast<unsigned char>(spec.kind)};
    auto be16 = [&](uint16_t v) {
        out.push_back(static_cast<unsigned char>(v >> 8));
        out.push_back(static_cast<unsigned char>(v));
    };
    auto be32 = [&](uint32_t v) {
        be16(static_cast<uint16_t>(v >> 16));
        be16(static_cast<uint16_t>(v));
    };
    be16(spec.compression);
    be16(spec.version);
    be32(0);
    be32(spec.overrideLength ? spec.length : static_cast<uint32_t>(payload.size()));
    const Bytes z = zlibBytes(payload);
    out.insert(out.end(), z.begin(), z.end());
    if (spec.kind == 'p') {
        encipherContainerTail(out);
    }
    return out;
}

// Corrected Block TEA, enciphering direction, as published.
inline void referenceBtea(uint32_t* v, size_t n, const uint32_t key[4]) {
    if (n < 2) {
        return;
    }
    const uint32_t delta = 0x9E3779B9u;
    unsigned rounds = 6 + 52 / static_cast<unsigned>(n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    while (rounds-- > 0) {
        sum += delta;
        const uint32_t e = (sum >> 2) & 3;
        for (size_t p = 0; p < n; ++p) {
            const uint32_t y = v[(p + 1) % n];
            const uint32_t mx = (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
            v[p] += mx;
            z = v[p];
        }
    }
}

// The container key stream for `key`: the all-zero seed enciphered in place.
inline std::vector<uint32_t> referenceKeyStream(const uint32_t key[4]) {
    std::vector<uint32_t> s(1024, 0);
    referenceBtea(s.data(), s.size(), key);
    return s;
}

// Sets the container key for one test and puts the default back after it.
class ScopedQzzKey {
public:
    ScopedQzzKey(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { tarvo2d::ArchiveUtils::setQzzKey(a, b, c, d); }
    ~ScopedQzzKey() { tarvo2d::ArchiveUtils::setQzzKey(0, 0, 0, 0); }
    ScopedQzzKey(const ScopedQzzKey&) = delete;
    ScopedQzzKey& operator=(const ScopedQzzKey&) = delete;
};

class ScopedInflateLimit {
public:
    explicit ScopedInflateLimit(size_t bytes) : _previous(tarvo2d::ArchiveUtils::getInflateLimit()) {
        tarvo2d::ArchiveUtils::setInflateLimit(bytes);
    }
    ~ScopedInflateLimit() { tarvo2d::ArchiveUtils::setInflateLimit(_previous); }
    ScopedInflateLimit(const ScopedInflateLimit&) = delete;
    ScopedInflateLimit& operator=(const ScopedInflateLimit&) = delete;

private:
    size_t _previous;
};

// Owns a malloc'd block handed out by the codecs.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using MallocBlock = std::unique_ptr<unsigned char, FreeDeleter>;

}  // namespace codec_test
