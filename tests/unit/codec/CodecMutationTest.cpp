// Bounded mutation loops over each reader: random damage to valid inputs must
// give a clean failure or a consistent result, never a crash or a read or
// write out of bounds (run these under the sanitizer build).
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "base/Base64.h"
#include "base/ZipUtils.h"
#include "base/xxtea.h"
#include "platform/Log.h"

#include <functional>
#include <string>
#include <vector>

using namespace codec_test;
using tarvo2d::ArchiveUtils;

namespace {

// Mutations per test, on top of one unmutated check of each seed.
constexpr int kRounds = 1500;

// A seeded, deterministic mutator, so a failing round repeats on every run.
class Mutator {
public:
    explicit Mutator(uint64_t seed) : _state(seed) {}

    uint32_t next() {
        // One 64-bit linear congruential step; the top 31 bits are returned.
        _state = _state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(_state >> 33);
    }
    // below(0) gives 0 instead of dividing by zero, so the edits below can run on empty buffers.
    size_t below(size_t n) { return n == 0 ? 0 : next() % n; }

    Bytes mutate(const Bytes& seed) {
        Bytes b = seed;
        // Each mutation applies one to four edits in a row.
        const int edits = 1 + static_cast<int>(below(4));
        for (int e = 0; e < edits; ++e) {
            switch (below(6)) {
                case 0:  // flip one bit
                    if (!b.empty()) {
                        b[below(b.size())] ^= static_cast<unsigned char>(1u << below(8));
                    }
                    break;
                case 1:  // overwrite one byte
                    if (!b.empty()) {
                        b[below(b.size())] = static_cast<unsigned char>(next());
                    }
                    break;
                case 2:  // truncate
                    // The new size is anywhere from 0 to the full size, so truncation can also
                    // keep every byte.
                    b.resize(below(b.size() + 1));
                    break;
                case 3:  // append noise
                    for (size_t n = below(16); n > 0; --n) {
                        b.push_back(static_cast<unsigned char>(next()));
                    }
                    break;
                case 4:  // insert a byte
                    // A position equal to size() appends at the end.
                    b.insert(b.begin() + static_cast<ptrdiff_t>(below(b.size() + 1)),
                             static_cast<unsigned char>(next()));
                    break;
                default:  // erase a run
                    if (!b.empty()) {
                        const size_t at = below(b.size());
                        // The run is 1 to 8 bytes, clipped so it never reaches past the end.
                        const size_t n = std::min(b.size() - at, 1 + below(8));
                        b.erase(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(at + n));
                    }
                    break;
            }
        }
        return b;
    }

private:
    uint64_t _state;
};

// Runs `check` on every seed and kRounds mutations of the seeds. The input
// handed over is an exact-size heap copy, so any overread is caught.
void mutateEach(const std::vector<Bytes>& seeds, uint64_t seed, const std::function<void(const Bytes&)>& check) {
    Mutator m(seed);
    for (const Bytes& s : seeds) {
        check(s);
    }
    for (int i = 0; i < kRounds; ++i) {
        // Each round mutates a randomly chosen seed; seeds must not be empty, since below(0) gives
        // index 0.
        check(m.mutate(seeds[m.below(seeds.size())]));
    }
}

}  // namespace

TEST(CodecMutation, InflateMemory) {
    // The 4 MiB cap bounds every output, including those from damaged length fields.
    ScopedInflateLimit limit(4 << 20);
    const Bytes payload = patternBytes(3000);
    const std::vector<Bytes> seeds = {gzipBytes(payload), zlibBytes(payload), gzipBytes(Bytes(100000, 'z')),
                                      zlibBytes({})};
    int succeeded = 0;
    mutateEach(seeds, 1, [&](const Bytes& in) {
        // The copy is exactly as long as the input, with one byte for empty input, so reading past
        // it shows under the sanitizer.
        auto copy = std::make_unique<unsigned char[]>(in.size() + (in.empty() ? 1 : 0));
        std::copy(in.begin(), in.end(), copy.get());
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        // A 512-byte hint makes most successful outputs go through the growth path.
        const ptrdiff_t n = ArchiveUtils::inflateMemoryWithHint(copy.get(), in.size(), &out, 512);
        MallocBlock owned(out);
        // On failure the pointer must be cleared and the length must be 0.
        if (out == nullptr) {
            ASSERT_EQ(0, n);
        } else {
            ++succeeded;
            ASSERT_GE(n, 0);
            ASSERT_LE(static_cast<size_t>(n), ArchiveUtils::getInflateLimit());
            if (n > 0) {
                // A volatile read of the last byte makes the sanitizer check that the whole
                // returned length is backed by the buffer.
                volatile unsigned char last = out[n - 1];  // the whole length is readable
                (void)last;
            }
        }
    });
    // The four seeds are valid, so at least four calls succeed.
    EXPECT_GE(succeeded, 4);  // at least the seeds
}

TEST(CodecMutation, InflateQzzBuffer) {
    ScopedInflateLimit limit(4 << 20);
    // A fixed key lets the enciphered seeds decode.
    ScopedQzzKey key(7, 8, 9, 10);
    const Bytes payload = patternBytes(5000);
    const std::vector<Bytes> seeds = {makeContainer(payload, {'!', 0, 2}), makeContainer(payload, {'p', 0, 0}),
                                      makeContainer({}, {'!', 0, 0}), makeContainer(bytesOf("x"), {'p', 0, 0})};
    int succeeded = 0;
    mutateEach(seeds, 2, [&](const Bytes& in) {
        const Bytes before = in;
        auto copy = std::make_unique<unsigned char[]>(in.size() + 1);
        std::copy(in.begin(), in.end(), copy.get());
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        const ptrdiff_t n = ArchiveUtils::inflateQzzBuffer(copy.get(), in.size(), &out);
        MallocBlock owned(out);
        // The reader must not decipher or otherwise change the caller's buffer, even on damaged
        // input.
        ASSERT_TRUE(std::equal(before.begin(), before.end(), copy.get()));  // input untouched
        if (out == nullptr) {
            ASSERT_EQ(-1, n);
        } else {
            ++succeeded;
            // Success implies the input passes isQzzBuffer, so it holds at least 16 bytes and the
            // header reads below stay in range.
            ASSERT_TRUE(ArchiveUtils::isQzzBuffer(in.data(), in.size()));
            ASSERT_GE(n, 0);
            // Only the plain kind leaves bytes 12 to 15 readable as the big-endian length; in 'p'
            // they are enciphered.
            if (in[3] == '!') {  // the plain header's length is what came out
                const uint32_t header = (uint32_t(in[12]) << 24) | (uint32_t(in[13]) << 16) |
                                        (uint32_t(in[14]) << 8) | uint32_t(in[15]);
                ASSERT_EQ(static_cast<ptrdiff_t>(header), n);
            }
        }
    });
    EXPECT_GE(succeeded, 4);
}

TEST(CodecMutation, Base64Decode) {
    const std::vector<Bytes> seeds = {bytesOf("Zm9vYmFy"), bytesOf("TWE="), bytesOf("TQ=="),
                                      bytesOf("SGVsbG8sIHdvcmxkIQ==\r\nVGVzdA==")};
    tarvo2d::ScopedLogCapture quiet;  // incomplete groups print; keep the output clean
    mutateEach(seeds, 3, [&](const Bytes& in) {
        auto copy = std::make_unique<unsigned char[]>(in.size() + 1);
        std::copy(in.begin(), in.end(), copy.get());
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        const size_t n = tarvo2d::base64Decode(copy.get(), in.size(), &out);
        MallocBlock owned(out);
        if (out == nullptr) {
            ASSERT_EQ(0u, n);
        } else {
            // The output may be at most three bytes per four input bytes, plus one.
            ASSERT_LE(n, (in.size() / 4) * 3 + 1);
        }
    });
}

TEST(CodecMutation, XxteaDecrypt) {
    const Bytes key = bytesOf("mutation key");
    std::vector<Bytes> seeds;
    for (size_t n : {0u, 1u, 5u, 64u, 333u}) {
        xxtea_long length = 0;
        const Bytes plain = patternBytes(n);
        // Each seed is the encryption of 0, 1, 5, 64 or 333 filler bytes under the 12-byte key.
        MallocBlock enc(xxtea_encrypt(plain.data(), static_cast<xxtea_long>(n), key.data(), 12, &length));
        seeds.emplace_back(enc.get(), enc.get() + length);
    }
    int decrypted = 0;
    mutateEach(seeds, 4, [&](const Bytes& in) {
        auto copy = std::make_unique<unsigned char[]>(in.size() + 1);
        std::copy(in.begin(), in.end(), copy.get());
        // Preset to a nonzero value so a failing call must visibly set it to 0.
        xxtea_long length = 12345;
        MallocBlock out(xxtea_decrypt(copy.get(), static_cast<xxtea_long>(in.size()), key.data(), 12, &length));
        if (!out) {
            ASSERT_EQ(0u, length);
        } else {
            ++decrypted;
            // The input length rounded up to whole 32-bit words.
            const size_t words = (in.size() + 3) / 4;
            // The decrypted length is at most all but one word of the input.
            ASSERT_LE(length, 4 * (words - 1));
            // The byte just past the reported length must be zero.
            ASSERT_EQ(0, out.get()[length]);
        }
    });
    // Every seed decrypts unchanged, so at least that many calls succeed.
    EXPECT_GE(decrypted, static_cast<int>(seeds.size()));
}
