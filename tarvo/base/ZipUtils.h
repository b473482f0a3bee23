// Compression and the compressed container.
//
// `ArchiveUtils` recognises and inflates compressed bytes held in memory:
// gzip or zlib streams, and the engine's compressed container ("QZZ!" plain,
// "QZZp" enciphered), which wraps one zlib stream behind a 16-byte header:
//
//   offset  size  field
//   0       4     magic "QZZ!" or "QZZp"
//   4       2     compression type, 0 (zlib)
//   6       2     version, big-endian ("QZZ!": at most 2; "QZZp": 0)
//   8       4     reserved
//   12      4     uncompressed length, big-endian
//   16      ...   zlib stream
//
// In "QZZp" the bytes from offset 12 on are combined with a key stream made
// from a 128-bit key; the cipher only obscures data, it protects nothing.
// The key is a run-time setting (`setQzzKey`, default all zeros); no key is
// kept in this source.
//
// Needs: zlib. Threads: every function may be called from any thread (the
// image loader's workers decode containers); the key stream is built once per
// key under a lock. Inputs are never modified.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo2d {

class ArchiveUtils {
public:
    // Output block of `inflateMemory` before it grows (256 KiB).
    static constexpr size_t kInflateHint = 0x40000;
    // Default bound on any inflated output (512 MiB); see `setInflateLimit`.
    static constexpr size_t kDefaultInflateLimit = size_t(512) * 1024 * 1024;
    // Words of the container key stream.
    static constexpr size_t kQzzKeyStreamWords = 1024;

    // True when `length` > 1 and the bytes start with 0x1F 0x8B.
    static bool isGZipBuffer(const unsigned char* buffer, size_t length);

    // Inflates a gzip or zlib stream (detected from its header) into a block
    // allocated with malloc; the caller owns `*out` and frees it with free().
    // Returns the inflated length. On failure (bad or truncated data, output
    // beyond the inflate limit, no memory) `*out` is null and 0 is returned.
    static ptrdiff_t inflateMemory(const unsigned char* in, size_t inLength, unsigned char** out);

    // As `inflateMemory`, starting with an output block of `outLengthHint`
    // bytes that doubles while the stream has more to give.
    static ptrdiff_t inflateMemoryWithHint(const unsigned char* in, size_t inLength, unsigned char** out,
                                           size_t outLengthHint);

    // Largest output any inflation here produces; larger output is a failure.
    // Any thread; affects calls that start afterwards.
    static void setInflateLimit(size_t bytes);
    static size_t getInflateLimit();

    // True when `length` > 15 and the bytes start with "QZZ!" or "QZZp".
    static bool isQzzBuffer(const unsigned char* buffer, size_t length);

    // Inflates a compressed container (plain or enciphered) into a block
    // allocated with malloc that the caller frees. Returns the uncompressed
    // length, which always equals the header's, or -1 on any failure with
    // `*out` null. `buffer` is only read: an enciphered container is
    // deciphered in a private copy.
    static ptrdiff_t inflateQzzBuffer(const unsigned char* buffer, size_t length, unsigned char** out);

    // Sets part `index` (0..3) of the container key; other indexes are
    // ignored. A changed part makes the key stream be built again on its next
    // use. Any thread.
    static void setQzzKeyPart(int index, uint32_t value);
    // Sets all four key parts in order.
    static void setQzzKey(uint32_t k1, uint32_t k2, uint32_t k3, uint32_t k4);

    // Combines `count` words in place with the key stream (exclusive or):
    // every word of the first 512, then only every 64th word (512, 576, ...),
    // each with the next key-stream word (wrapping after 1023). Running it
    // twice restores the words, so it enciphers as well. Any thread; `words`
    // belongs to the caller and must not be shared while this runs.
    static void decipherQzzWords(uint32_t* words, size_t count);
};

}  // namespace tarvo2d
