/*
 * Tests ArchiveUtils: spotting gzip and container input by their leading bytes, inflating gzip and
 * zlib streams into malloc'd buffers that grow from a size hint, refusing output past a settable
 * limit, checking container headers, and the key-stream cipher used by enciphered containers. The
 * helpers inflate and inflateQzz preset the output pointer to a non-null sentinel and then take
 * ownership of whatever comes back, so each test can check the returned length and whether a
 * buffer was handed out. The key and the limit are set through static calls, so tests change them
 * only through the scoped guards in CodecTestSupport.h, which put the old values back. The last
 * test decodes one container on eight threads right after a key change.
 */
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "base/ZipUtils.h"

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace codec_test;
using tarvo2d::ArchiveUtils;

namespace {

// Result of one inflate call; bytes() yields an empty vector both for a null block and for a
// zero-length block, so tests that need to tell those apart check block directly.
struct Inflated {
    ptrdiff_t length = 0;
    MallocBlock block;
    Bytes bytes() const { return block ? Bytes(block.get(), block.get() + length) : Bytes(); }
};

Inflated inflate(const Bytes& in, size_t hint = ArchiveUtils::kInflateHint) {
    // The value 1 is never a real allocation, so a test expecting nullptr proves the callee
    // overwrote the pointer rather than leaving it alone.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);  // must be overwritten
    Inflated r;
    r.length = ArchiveUtils::inflateMemoryWithHint(in.data(), in.size(), &out, hint);
    // From here the buffer is freed with the Inflated, whether or not the call succeeded.
    r.block.reset(out);
    return r;
}

// Same pattern for the container reader, which the tests expect to return -1 on failure where
// inflateMemory returns 0.
Inflated inflateQzz(const Bytes& in) {
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    Inflated r;
    r.length = ArchiveUtils::inflateQzzBuffer(in.data(), in.size(), &out);
    r.block.reset(out);
    return r;
}

}  // namespace

// True only when at least two bytes are present and they are 0x1F then 0x8B in that order; bytes
// after those two do not matter.
TEST(ArchiveUtils, RecognisesGzipByItsFirstTwoBytes) {
    struct Case {
        Bytes bytes;
        bool expected;
    } cases[] = {
        {{}, false},
        {{0x1F}, false},
        {{0x1F, 0x8B}, true},
        {{0x1F, 0x8B, 0x08, 0x00}, true},
        {{0x8B, 0x1F}, false},
        {{0x1F, 0x8C}, false},
        {{0x78, 0x9C}, false},  // a zlib header is not gzip
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, ArchiveUtils::isGZipBuffer(c.bytes.data(), c.bytes.size())) << c.bytes.size();
    }
    // A null pointer must give false even when the length says two bytes are there.
    EXPECT_FALSE(ArchiveUtils::isGZipBuffer(nullptr, 2));
}

// The container check needs at least 16 bytes and the uppercase magic QZZ followed by '!' or 'p';
// a valid magic in only 15 bytes is still rejected.
TEST(ArchiveUtils, RecognisesContainersLongerThanFifteenBytes) {
    struct Case {
        std::string text;
        bool expected;
    } cases[] = {
        {"QZZ!" + std::string(11, '\0'), false},  // 15 bytes
        {"QZZ!" + std::string(12, '\0'), true},
        {"QZZp" + std::string(12, '\0'), true},
        {"QZZx" + std::string(12, '\0'), false},
        {"QZY!" + std::string(12, '\0'), false},
        {"qzz!" + std::string(12, '\0'), false},
        {"", false},
    };
    for (const Case& c : cases) {
        const Bytes b = bytesOf(c.text);
        EXPECT_EQ(c.expected, ArchiveUtils::isQzzBuffer(b.data(), b.size())) << c.text.size();
    }
}

// Each payload goes through both the gzip and the zlib wrapper and is read with inflateMemory,
// which takes no hint; the sizes cover empty output, short text, exactly one block and a size that
// forces growth.
TEST(ArchiveUtils, InflatesGzipAndZlibStreams) {
    const Bytes payloads[] = {
        {},
        bytesOf("hello, world"),
        patternBytes(ArchiveUtils::kInflateHint),          // exactly the first block
        patternBytes(ArchiveUtils::kInflateHint * 5 + 7),  // needs the block to double three times
    };
    for (const Bytes& payload : payloads) {
        for (const Bytes& stream : {gzipBytes(payload), zlibBytes(payload)}) {
            unsigned char* out = nullptr;
            const ptrdiff_t n = ArchiveUtils::inflateMemory(stream.data(), stream.size(), &out);
            MallocBlock owned(out);
            ASSERT_EQ(static_cast<ptrdiff_t>(payload.size()), n);
            // Even the empty payload must come back as a non-null buffer with length 0, so success
            // is told from failure by the pointer, not by the length.
            ASSERT_NE(nullptr, out);
            EXPECT_EQ(payload, Bytes(out, out + n));
        }
    }
}

TEST(ArchiveUtils, InflatesTheGzipCommandsOutput) {
    // `gzip -9` of a file named hello.txt: the header carries the file name.
    const Bytes stream = {
        0x1f, 0x8b, 0x08, 0x08, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0x68, 0x65, 0x6c, 0x6c, 0x6f,
        0x2e, 0x74, 0x78, 0x74, 0x00, 0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x57, 0x48, 0x2b, 0xca, 0xcf,
        0x55, 0x28, 0xc9, 0x48, 0x55, 0x48, 0xaf, 0xca, 0x2c, 0x50, 0x48, 0xce, 0xcf, 0xcd, 0x4d,
        0xcc, 0x4b, 0xe1, 0x02, 0x00, 0x62, 0x50, 0x1c, 0x6d, 0x1c, 0x00, 0x00, 0x00};
    // Unlike the streams zlib writes here, this header has its file-name flag set, so the reader
    // has to skip the stored name before the compressed data.
    ASSERT_TRUE(ArchiveUtils::isGZipBuffer(stream.data(), stream.size()));
    const Inflated r = inflate(stream);
    EXPECT_EQ(bytesOf("hello from the gzip command\n"), r.bytes());
}

// Hints of 0, 1 and 3 must still grow to 100000 bytes; 99999 is one byte short of the output and
// 100000 fits it exactly.
TEST(ArchiveUtils, GrowsFromAnySmallHint) {
    const Bytes payload = patternBytes(100000, 7);
    for (size_t hint : {size_t(0), size_t(1), size_t(3), size_t(4096), size_t(99999), size_t(100000)}) {
        const Inflated r = inflate(gzipBytes(payload), hint);
        ASSERT_EQ(static_cast<ptrdiff_t>(payload.size()), r.length) << hint;
        EXPECT_EQ(payload, r.bytes()) << hint;
    }
}

TEST(ArchiveUtils, TruncatedStreamIsADataError) {
    // Long enough that the output would grow past the first block.
    const Bytes payload = patternBytes(ArchiveUtils::kInflateHint * 3, 3);
    for (const Bytes& stream : {gzipBytes(payload), zlibBytes(payload)}) {
        // Cuts of 1 and 2 bytes end inside the header; size() - 1 drops only the last trailer
        // byte, after all the data has been produced.
        for (size_t keep : {size_t(1), size_t(2), size_t(10), stream.size() / 2, stream.size() - 5, stream.size() - 1}) {
            const Bytes cut(stream.begin(), stream.begin() + keep);
            // A 16-byte hint makes the buffer grow several times before the cut is reached, so a
            // partly filled, already grown buffer must be released rather than returned.
            const Inflated r = inflate(cut, 16);
            EXPECT_EQ(0, r.length) << keep;
            EXPECT_EQ(nullptr, r.block.get()) << keep;
        }
    }
}

TEST(ArchiveUtils, RejectsCorruptAndForeignStreams) {
    Bytes corrupt = gzipBytes(patternBytes(5000));
    // A gzip stream ends with the CRC-32 and then the 4-byte input size, so size() - 6 falls
    // inside the CRC.
    corrupt[corrupt.size() - 6] ^= 0xFF;  // the CRC no longer matches
    Bytes badHeader = zlibBytes(bytesOf("abc"));
    // The two zlib header bytes, read as a big-endian number, must be a multiple of 31; flipping
    // the low bit changes that number by one and breaks the check.
    badHeader[1] ^= 0x01;  // zlib header check fails

    // A zlib stream made against a preset dictionary.
    Bytes withDictionary(256);
    {
        // A preset dictionary sets the dictionary flag in the zlib header, and the reader has no
        // dictionary to supply, so the stream must be refused.
        z_stream s{};
        deflateInit(&s, Z_DEFAULT_COMPRESSION);
        const Bytes dict = bytesOf("dictionary");
        deflateSetDictionary(&s, dict.data(), static_cast<uInt>(dict.size()));
        Bytes input = bytesOf("dictionary dictionary");
        s.next_in = input.data();
        s.avail_in = static_cast<uInt>(input.size());
        s.next_out = withDictionary.data();
        s.avail_out = static_cast<uInt>(withDictionary.size());
        // 256 bytes is ample for this short input, so one Z_FINISH call ends the stream.
        ASSERT_EQ(Z_STREAM_END, deflate(&s, Z_FINISH));
        withDictionary.resize(s.total_out);
        deflateEnd(&s);
    }

    // Raw deflate built with windowBits -15 carries neither a gzip nor a zlib header, and the last
    // case is the gzip magic with nothing after it.
    const Bytes cases[] = {
        corrupt,
        badHeader,
        withDictionary,
        deflateBytes(bytesOf("raw deflate has no header"), -15),
        bytesOf("plain text, not compressed"),
        Bytes{0x1F, 0x8B},
    };
    for (const Bytes& c : cases) {
        const Inflated r = inflate(c);
        EXPECT_EQ(0, r.length);
        EXPECT_EQ(nullptr, r.block.get());
    }
    // Null input with zero length still has to clear the output pointer and return 0.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(0, ArchiveUtils::inflateMemory(nullptr, 0, &out));
    EXPECT_EQ(nullptr, out);
}

// With a 1 MiB cap, an output of exactly the limit passes and one byte more fails; runs of zeros
// compress to very little, so a tiny input asks for a large output.
TEST(ArchiveUtils, OutputBeyondTheLimitIsRefused) {
    const size_t limit = 1 << 20;
    ScopedInflateLimit scoped(limit);
    const Bytes exact(limit, 0);
    const Bytes over(limit + 1, 0);

    const Inflated fits = inflate(gzipBytes(exact), 1000);
    EXPECT_EQ(static_cast<ptrdiff_t>(limit), fits.length);

    const Inflated bomb = inflate(gzipBytes(over), 1000);
    EXPECT_EQ(0, bomb.length);
    EXPECT_EQ(nullptr, bomb.block.get());

    // A hint above the limit does not lift it.
    const Inflated bigHint = inflate(zlibBytes(over), limit * 4);
    EXPECT_EQ(0, bigHint.length);

    // The container reader honours the same limit.
    EXPECT_EQ(-1, inflateQzz(makeContainer(over)).length);
    EXPECT_EQ(static_cast<ptrdiff_t>(limit), inflateQzz(makeContainer(exact)).length);
}

// Plain containers accept versions 0 to 2 and enciphered ones only version 0; both need
// compression 0, and the fields are compared as whole 16-bit values, so 0x100 with a zero low byte
// is refused too.
TEST(ArchiveUtils, ContainerHeaderChecks) {
    // An explicit key gives the enciphered cases a defined key stream.
    ScopedQzzKey key(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
    const Bytes payload = bytesOf("container payload container payload");
    struct Case {
        const char* name;
        ContainerSpec spec;
        bool accepted;
    } cases[] = {
        {"plain v0", {'!', 0, 0}, true},
        {"plain v1", {'!', 0, 1}, true},
        {"plain v2", {'!', 0, 2}, true},
        {"plain v3", {'!', 0, 3}, false},
        {"plain v256", {'!', 0, 0x100}, false},
        {"plain compression 1", {'!', 1, 0}, false},
        {"plain compression 256", {'!', 0x100, 0}, false},
        {"enciphered v0", {'p', 0, 0}, true},
        {"enciphered v1", {'p', 0, 1}, false},
        {"enciphered v2", {'p', 0, 2}, false},
        {"enciphered compression 1", {'p', 1, 0}, false},
    };
    for (const Case& c : cases) {
        const Inflated r = inflateQzz(makeContainer(payload, c.spec));
        if (c.accepted) {
            EXPECT_EQ(static_cast<ptrdiff_t>(payload.size()), r.length) << c.name;
            EXPECT_EQ(payload, r.bytes()) << c.name;
        } else {
            EXPECT_EQ(-1, r.length) << c.name;
            EXPECT_EQ(nullptr, r.block.get()) << c.name;
        }
    }
}

// The cases are a changed fourth magic byte, the first 15 bytes of a valid container, a gzip
// stream and empty input; a null pointer with length 100 must return -1 and clear the output
// pointer.
TEST(ArchiveUtils, ContainerRefusesOtherMagicAndShortInput) {
    Bytes good = makeContainer(bytesOf("abc"));
    Bytes otherMagic = good;
    otherMagic[3] = 'x';
    const Bytes fifteen(good.begin(), good.begin() + 15);
    for (const Bytes& b : {otherMagic, fifteen, gzipBytes(bytesOf("abc")), Bytes{}}) {
        EXPECT_EQ(-1, inflateQzz(b).length);
    }
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(-1, ArchiveUtils::inflateQzzBuffer(nullptr, 100, &out));
    EXPECT_EQ(nullptr, out);
}

// The big-endian length field at offset 12 must equal the inflated size exactly; off by one either
// way, zero, double and the largest value all fail. In enciphered containers that field lies
// inside the part enciphered from offset 12 on, so it is checked after deciphering.
TEST(ArchiveUtils, ContainerLengthMustMatchTheStream) {
    const Bytes payload = patternBytes(4000);
    for (char kind : {'!', 'p'}) {
        for (uint32_t length : {0u, 1u, 3999u, 4001u, 8000u, 0xFFFFFFFFu}) {
            ContainerSpec spec{kind, 0, 0, true, length};
            EXPECT_EQ(-1, inflateQzz(makeContainer(payload, spec)).length) << kind << " " << length;
        }
        ContainerSpec right{kind, 0, 0, true, 4000};
        // Only the true length, 4000, decodes for either kind.
        EXPECT_EQ(4000, inflateQzz(makeContainer(payload, right)).length) << kind;
    }
}

TEST(ArchiveUtils, ContainerWithTruncatedOrDamagedStreamFails) {
    const Bytes payload = patternBytes(20000);
    for (char kind : {'!', 'p'}) {
        const Bytes whole = makeContainer(payload, {kind, 0, 0});
        // Keeping 16 bytes leaves a whole header with no stream after it; 17 leaves a single
        // stream byte.
        for (size_t keep : {size_t(16), size_t(17), size_t(30), whole.size() / 2, whole.size() - 1}) {
            const Bytes cut(whole.begin(), whole.begin() + keep);
            EXPECT_EQ(-1, inflateQzz(cut).length) << kind << " " << keep;
        }
        Bytes damaged = whole;
        // The zlib stream ends with a big-endian Adler-32, so size() - 2 damages the checksum.
        damaged[damaged.size() - 2] ^= 0x55;  // Adler-32 mismatch
        EXPECT_EQ(-1, inflateQzz(damaged).length) << kind;
    }
}

// Even an empty payload has a zlib header and checksum, and it must decode to length 0, which is
// success and not the -1 of failure.
TEST(ArchiveUtils, EmptyPayloadInflatesToZeroBytes) {
    for (char kind : {'!', 'p'}) {
        const Inflated r = inflateQzz(makeContainer({}, {kind, 0, 0}));
        EXPECT_EQ(0, r.length) << kind;
    }
}

// The caller's bytes are compared after every pass, so the reader must decipher into its own copy;
// the second pass would see altered input if the first had worked in place.
TEST(ArchiveUtils, EncipheredContainerLeavesTheCallersBytesAlone) {
    ScopedQzzKey key(11, 22, 33, 44);
    const Bytes payload = patternBytes(10000);
    const Bytes container = makeContainer(payload, {'p', 0, 0});
    const Bytes before = container;
    for (int pass = 0; pass < 2; ++pass) {  // a cached buffer decodes again
        const Inflated r = inflateQzz(container);
        ASSERT_EQ(static_cast<ptrdiff_t>(payload.size()), r.length) << pass;
        EXPECT_EQ(payload, r.bytes());
        EXPECT_EQ(before, container);
    }
}

// The key in force at decode time decides the outcome: a key differing in one part fails, and
// going back to the key used to build the container succeeds again.
TEST(ArchiveUtils, EncipheredContainerNeedsTheSameKey) {
    Bytes container;
    {
        ScopedQzzKey key(1, 2, 3, 4);
        container = makeContainer(patternBytes(3000), {'p', 0, 0});
    }
    {
        ScopedQzzKey key(1, 2, 3, 5);
        EXPECT_EQ(-1, inflateQzz(container).length);
    }
    ScopedQzzKey key(1, 2, 3, 4);
    EXPECT_EQ(3000, inflateQzz(container).length);
}

// Which words the cipher touches and with which key-stream word.
TEST(ArchiveUtils, KeyStreamCoversFirst512WordsThenEvery64th) {
    const uint32_t parts[4] = {0x12345678, 0x9ABCDEF0, 0x0FEDCBA9, 0x87654321};
    ScopedQzzKey key(parts[0], parts[1], parts[2], parts[3]);
    // The reference stream holds 1024 words, so the key-stream index below wraps at 1024.
    const std::vector<uint32_t> stream = referenceKeyStream(parts);

    // Counts around 512 check where the contiguous run ends and the sparse coverage starts.
    for (size_t count : {size_t(1), size_t(500), size_t(512), size_t(513), size_t(2000), size_t(40000)}) {
        std::vector<uint32_t> words(count, 0);
        ArchiveUtils::decipherQzzWords(words.data(), words.size());
        // b is the key-stream word for the next touched word; it advances only on touched words.
        size_t b = 0;
        for (size_t i = 0; i < count; ++i) {
            // Word 576 is touched and uses key word 513 (512 for word 512, then one more); word
            // 600 is left alone.
            const bool touched = i < 512 || (i - 512) % 64 == 0;
            if (touched) {
                // Every word starts at zero, so a touched word shows the key-stream word itself.
                ASSERT_EQ(stream[b], words[i]) << "count " << count << " word " << i;
                b = (b + 1) % 1024;
            } else {
                ASSERT_EQ(0u, words[i]) << "count " << count << " word " << i;
            }
        }
    }
    // 40000 words reach past the 1024th key word: word 512 + 64 * 512 uses key word 0 again.
    std::vector<uint32_t> words(40000, 0);
    ArchiveUtils::decipherQzzWords(words.data(), words.size());
    // Word 33280 is the 513th sparse word, so b reaches 512 + 512 = 1024 and wraps to key word 0.
    EXPECT_EQ(stream[0], words[512 + 64 * 512]);
    EXPECT_EQ(stream[0], words[0]);
}

TEST(ArchiveUtils, KeyStreamMatchesIndependentVectors) {
    // Values computed with a separate implementation of the published cipher.
    struct Case {
        uint32_t key[4];
        uint32_t first, second, third, w511, w1023;
    } cases[] = {
        {{0, 0, 0, 0}, 0x95f77af0, 0x8da3b9dc, 0x6599d073, 0xef3544fd, 0xa6821a2f},
        {{0x12345678, 0x9abcdef0, 0x0fedcba9, 0x87654321}, 0xed090b97, 0xa9e5fe6f, 0xe5eec974, 0x58b82426,
         0xb6eab90d},
    };
    for (const Case& c : cases) {
        ScopedQzzKey key(c.key[0], c.key[1], c.key[2], c.key[3]);
        // 512 + 64 * 512 words reach every key-stream word once.
        std::vector<uint32_t> words(512 + 64 * 512, 0);
        ArchiveUtils::decipherQzzWords(words.data(), words.size());
        EXPECT_EQ(c.first, words[0]);
        EXPECT_EQ(c.second, words[1]);
        EXPECT_EQ(c.third, words[2]);
        EXPECT_EQ(c.w511, words[511]);
        // Word 512 + 64 * 511 is the 512th sparse word, which uses key word 512 + 511 = 1023, the
        // last one.
        EXPECT_EQ(c.w1023, words[512 + 64 * 511]);
    }
}

// A stream built for one key must not be reused after the key changes.
TEST(ArchiveUtils, KeyStreamDependsOnlyOnTheCurrentKey) {
    const uint32_t b[4] = {5, 6, 7, 8};
    const std::vector<uint32_t> expected = referenceKeyStream(b);
    {
        ScopedQzzKey first(1, 2, 3, 4);
        std::vector<uint32_t> words(8, 0);
        ArchiveUtils::decipherQzzWords(words.data(), words.size());  // builds the stream for key A
    }
    ScopedQzzKey second(b[0], b[1], b[2], b[3]);
    std::vector<uint32_t> words(512, 0);
    ArchiveUtils::decipherQzzWords(words.data(), words.size());
    // The first 512 output words are exactly the first 512 key-stream words of the new key.
    EXPECT_EQ(std::vector<uint32_t>(expected.begin(), expected.begin() + 512), words);

    // Setting a part to its current value or an index out of range changes nothing.
    ArchiveUtils::setQzzKeyPart(2, b[2]);
    ArchiveUtils::setQzzKeyPart(4, 99);
    ArchiveUtils::setQzzKeyPart(-1, 99);
    std::vector<uint32_t> again(512, 0);
    ArchiveUtils::decipherQzzWords(again.data(), again.size());
    EXPECT_EQ(words, again);

    // Changing one part gives another stream.
    ArchiveUtils::setQzzKeyPart(3, 9);
    std::vector<uint32_t> changed(512, 0);
    ArchiveUtils::decipherQzzWords(changed.data(), changed.size());
    EXPECT_NE(words, changed);
}

// Applying the cipher twice returns the original words, so one call both enciphers and deciphers.
TEST(ArchiveUtils, DecipheringTwiceRestoresTheWords) {
    ScopedQzzKey key(0xDEADBEEF, 1, 2, 3);
    std::vector<uint32_t> words(3000);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<uint32_t>(i * 2654435761u);
    }
    const std::vector<uint32_t> original = words;
    ArchiveUtils::decipherQzzWords(words.data(), words.size());
    // At least one word must differ, which shows the first call did change something.
    EXPECT_NE(original, words);
    ArchiveUtils::decipherQzzWords(words.data(), words.size());
    EXPECT_EQ(original, words);
}

// Eight threads decode the same container twenty times each, starting from a key change, and every
// one of the 160 decodes must return the exact payload.
TEST(ArchiveUtils, ContainersDecodeOnManyThreadsAfterAKeyChange) {
    ScopedQzzKey key(100, 200, 300, 400);
    const Bytes payload = patternBytes(50000, 9);
    const Bytes container = makeContainer(payload, {'p', 0, 0});
    // A new key: the stream is built again by whichever thread comes first.
    ArchiveUtils::setQzzKey(100, 200, 300, 401);
    ArchiveUtils::setQzzKey(100, 200, 300, 400);

    // Threads increment this counter concurrently, so it is atomic.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // All threads share the container by reference and only read it.
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                unsigned char* out = nullptr;
                const ptrdiff_t n = ArchiveUtils::inflateQzzBuffer(container.data(), container.size(), &out);
                MallocBlock owned(out);
                if (n == static_cast<ptrdiff_t>(payload.size()) && Bytes(out, out + n) == payload) {
                    ++good;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(8 * 20, good.load());
}
