/*
 * Enciphers and deciphers byte strings with XXTEA. Bytes are packed little-endian into 32-bit
 * words in a temporary vector, the key is cut or zero-padded to four words, and the whole word
 * array is mixed in place by encipherWords or decipherWords. xxtea_encrypt appends a word holding
 * the plain length, and xxtea_decrypt checks that word before it copies the bytes out. Each result
 * is a new malloc block with one extra NUL byte after the counted bytes.
 */
#include "base/xxtea.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr size_t kKeyBytes = 16;

// Mixing term for one word. It takes both neighbours (y after, z before), the running sum and the
// key word at index (p & 3) ^ e, so the key word used changes with the position and the round.
inline uint32_t mx(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e, const uint32_t* k) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

// Arrays under two words are returned unchanged. The loop below also needs n >= 2 so that n - 1
// names a distinct neighbour.
void encipherWords(uint32_t* v, size_t n, const uint32_t* k) {
    if (n < 2) {
        return;
    }
    // Round count falls as the array grows: 3 words give 6 + 17 = 23 rounds, 13 words give 10, and
    // from 53 words on the divisor is fixed at 53, so every long array gets 6 rounds.
    uint32_t rounds = 6 + 52 / static_cast<uint32_t>(n > 52 ? 53 : n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    uint32_t y;
    do {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        for (; p < n - 1; ++p) {
            y = v[p + 1];
            z = v[p] += mx(sum, y, z, p, e, k);
        }
        y = v[0];
        z = v[n - 1] += mx(sum, y, z, p, e, k);
    } while (--rounds);
}

void decipherWords(uint32_t* v, size_t n, const uint32_t* k) {
    if (n < 2) {
        return;
    }
    uint32_t rounds = 6 + 52 / static_cast<uint32_t>(n > 52 ? 53 : n);
    // The sum starts at its final enciphering value (rounds x kDelta) and drops by kDelta after
    // each round, so the rounds run in reverse with the same key words.
    uint32_t sum = rounds * kDelta;
    uint32_t y = v[0];
    uint32_t z;
    do {
        const uint32_t e = (sum >> 2) & 3;
        size_t p = n - 1;
        for (; p > 0; --p) {
            z = v[p - 1];
            y = v[p] -= mx(sum, y, z, p, e, k);
        }
        z = v[n - 1];
        y = v[0] -= mx(sum, y, z, p, e, k);
        sum -= kDelta;
    } while (--rounds);
}

// The 16 key bytes (zero-padded or cut) as four little-endian words.
void keyWords(const unsigned char* key, xxtea_long keyLength, uint32_t out[4]) {
    unsigned char bytes[kKeyBytes] = {0};
    if (key) {
        std::memcpy(bytes, key, keyLength < kKeyBytes ? keyLength : kKeyBytes);
    }
    for (size_t i = 0; i < 4; ++i) {
        out[i] = uint32_t(bytes[4 * i]) | (uint32_t(bytes[4 * i + 1]) << 8) | (uint32_t(bytes[4 * i + 2]) << 16) |
                 (uint32_t(bytes[4 * i + 3]) << 24);
    }
}

// Byte i goes to word i / 4 at bit 8 x (i mod 4); `words` is already zeroed.
void bytesToWords(const unsigned char* data, size_t length, uint32_t* words) {
    for (size_t i = 0; i < length; ++i) {
        words[i >> 2] |= uint32_t(data[i]) << ((i & 3) << 3);
    }
}

// Writes `length` bytes of the words and a NUL after them into a new block.
unsigned char* wordsToBytes(const uint32_t* words, size_t length) {
    auto* out = static_cast<unsigned char*>(std::malloc(length + 1));
    if (!out) {
        return nullptr;
    }
    for (size_t i = 0; i < length; ++i) {
        out[i] = static_cast<unsigned char>(words[i >> 2] >> ((i & 3) << 3));
    }
    out[length] = 0;
    return out;
}

}  // namespace

extern "C" unsigned char* xxtea_encrypt(const unsigned char* data, xxtea_long data_len, const unsigned char* key,
                                        xxtea_long key_len, xxtea_long* ret_length) {
    if (ret_length) {
        *ret_length = 0;
    }
    if (!data && data_len > 0) {
        return nullptr;
    }
    // Example: data_len 5 gives n = 2 data words (the last one zero-padded) and count = 3, so the
    // result is 12 bytes and its last word holds 5.
    const size_t n = (size_t(data_len) + 3) / 4;
    const size_t count = n + 1;
    const uint64_t resultLength = uint64_t(count) * 4;
    // The output length must fit the 32-bit xxtea_long written to *ret_length.
    if (resultLength > UINT32_MAX) {
        return nullptr;
    }
    uint32_t k[4];
    keyWords(key, key_len, k);
    std::vector<uint32_t> words(count, 0);
    bytesToWords(data, data_len, words.data());
    words[n] = data_len;
    encipherWords(words.data(), count, k);
    unsigned char* out = wordsToBytes(words.data(), size_t(resultLength));
    if (out && ret_length) {
        *ret_length = static_cast<xxtea_long>(resultLength);
    }
    return out;
}

extern "C" unsigned char* xxtea_decrypt(const unsigned char* data, xxtea_long data_len, const unsigned char* key,
                                        xxtea_long key_len, xxtea_long* ret_length) {
    if (ret_length) {
        *ret_length = 0;
    }
    if (!data || data_len == 0) {
        return nullptr;
    }
    // Trailing bytes that do not fill a word are zero-padded. Example: 12 input bytes give 3
    // words, so b = 8 and the stored length must be 5..8.
    const size_t n = (size_t(data_len) + 3) / 4;
    uint32_t k[4];
    keyWords(key, key_len, k);
    std::vector<uint32_t> words(n, 0);
    bytesToWords(data, data_len, words.data());
    decipherWords(words.data(), n, k);
    // The last word is the plain length m; it must lie in [b - 3, b] with b
    // the bytes of the other words (unsigned, so a single word never passes).
    const xxtea_long b = static_cast<xxtea_long>(4 * (n - 1));
    const xxtea_long m = words[n - 1];
    if (m < xxtea_long(b - 3) || m > b) {
        return nullptr;
    }
    unsigned char* out = wordsToBytes(words.data(), m);
    if (out && ret_length) {
        *ret_length = m;
    }
    return out;
}
