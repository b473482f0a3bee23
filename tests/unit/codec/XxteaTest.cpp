/*
 * Tests the xxtea_encrypt and xxtea_decrypt C functions through two wrappers that keep the
 * returned malloc'd block and the length written through the out-pointer together. Encryption is
 * checked against fixed ciphertexts and against referenceBtea, run on a word array that holds the
 * data zero-padded to whole words followed by a word with the byte count. Decryption is checked
 * for round trips and for giving back a null block with length 0 on input it rejects. The last
 * test pins how keys shorter or longer than 16 bytes are handled.
 */
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "base/xxtea.h"

#include <string>
#include <vector>

using namespace codec_test;

namespace {

struct Result {
    // Starts at a nonzero value so that a length of 0 after a failed call shows the call really
    // wrote it.
    xxtea_long length = 0xABCD;
    MallocBlock block;
    // A null block gives empty Bytes, so failed calls compare equal to an empty buffer; otherwise
    // exactly length bytes are copied, leaving out the trailing NUL.
    Bytes bytes() const { return block ? Bytes(block.get(), block.get() + length) : Bytes(); }
};

Result encrypt(const Bytes& data, const Bytes& key) {
    Result r;
    // The wrapper takes ownership of the returned pointer, and the call writes the result length
    // into r.length.
    r.block.reset(xxtea_encrypt(data.data(), static_cast<xxtea_long>(data.size()), key.data(),
                                static_cast<xxtea_long>(key.size()), &r.length));
    return r;
}

Result decrypt(const Bytes& data, const Bytes& key) {
    Result r;
    r.block.reset(xxtea_decrypt(data.data(), static_cast<xxtea_long>(data.size()), key.data(),
                                static_cast<xxtea_long>(key.size()), &r.length));
    return r;
}

Bytes fromHex(const std::string& hex) {
    Bytes out;
    // Reads two hex digits at a time, so an odd trailing digit is dropped; "00000000" gives four
    // zero bytes.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

Bytes counting(size_t n) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) {
        // The cast wraps past 255; counting(64) gives the bytes 0 through 63.
        out[i] = static_cast<unsigned char>(i);
    }
    return out;
}

}  // namespace

TEST(Xxtea, MatchesIndependentVectors) {
    // Computed with a separate implementation of the published cipher.
    struct Case {
        Bytes data;
        Bytes key;
        std::string cipher;
    } cases[] = {
        {{}, bytesOf("key"), "00000000"},
        {bytesOf("hello"), bytesOf("0123456789abcdef"), "44b08d5d74d5d9c96a2daedd"},
        {bytesOf("The quick brown fox jumps over the lazy dog"), bytesOf("short"),
         "f8753b6dfd074fe1ec8c9b3909595a2daa8298c7269d5ed8d54b903142cb5048c797f57e662fc9d4caefa8c843d7d9fe"},
        {counting(64), bytesOf("0123456789abcdefEXTRA"),
         "391c668caa56c7692d1305ce2362e49228e69146f674efd05852e38abf9f1446b74644d11b147f67f674da0e261d2cdfbdc5d30f"
         "70b8a5391e93b160b94b706fdcba6a0a"},
    };
    for (const Case& c : cases) {
        const Bytes expected = fromHex(c.cipher);
        const Result enc = encrypt(c.data, c.key);
        ASSERT_NE(nullptr, enc.block.get());
        EXPECT_EQ(expected, enc.bytes()) << c.cipher;
        // Reading block[length] relies on the block having one more byte than the reported length.
        EXPECT_EQ(0, enc.block.get()[enc.length]);  // the NUL after the result

        const Result dec = decrypt(expected, c.key);
        // For the empty case only the length is checked, because decrypting a single zero word
        // gives a null block (see DecryptRefusesWhatCannotBeCiphertext).
        ASSERT_EQ(c.data.empty() ? 0u : c.data.size(), dec.length);
        if (!c.data.empty()) {
            EXPECT_EQ(c.data, dec.bytes());
            EXPECT_EQ(0, dec.block.get()[dec.length]);
        }
    }
}

TEST(Xxtea, AgreesWithTheReferenceCipherForManyLengths) {
    const Bytes key = bytesOf("reference key!!!");
    uint32_t k[4];
    std::memcpy(k, key.data(), 16);  // little-endian host, as the test platforms are
    // Steps by 1 up to 20, then by 31: lengths 0 to 20, then 51, 82 and so on up to 299.
    for (size_t n = 0; n < 300; n += (n < 20 ? 1 : 31)) {
        const Bytes data = patternBytes(n, static_cast<uint32_t>(n));
        // ceil(n/4) data words plus the length word, zero-filled so the last word's padding bytes
        // are 0; n = 5 gives 3 words, 12 bytes.
        std::vector<uint32_t> words((n + 3) / 4 + 1, 0);
        if (n > 0) {
            std::memcpy(words.data(), data.data(), n);
        }
        words.back() = static_cast<uint32_t>(n);
        referenceBtea(words.data(), words.size(), k);
        Bytes expected(words.size() * 4);
        std::memcpy(expected.data(), words.data(), expected.size());

        const Result enc = encrypt(data, key);
        EXPECT_EQ(expected, enc.bytes()) << n;
        const Result dec = decrypt(enc.bytes(), key);
        EXPECT_EQ(n, dec.length) << n;
        EXPECT_EQ(data, dec.bytes()) << n;
    }
}

TEST(Xxtea, EncryptSizesAndEmptyData) {
    const Bytes key = bytesOf("k");
    // 0 bytes: just the length word 0, left as it is.
    const Result empty = encrypt({}, key);
    // No data gives one word, the length 0, output unchanged as four zero bytes.
    EXPECT_EQ(4u, empty.length);
    EXPECT_EQ((Bytes{0, 0, 0, 0}), empty.bytes());
    // 5 bytes: two data words and the length word.
    EXPECT_EQ(12u, encrypt(bytesOf("12345"), key).length);
    // 4 bytes fill exactly one data word, so one word plus the length word makes 8 bytes.
    EXPECT_EQ(8u, encrypt(bytesOf("1234"), key).length);
}

TEST(Xxtea, FiveBytesComeBackOnlyWithTheSameKey) {
    const Bytes data = bytesOf("abcde");
    const Result enc = encrypt(data, bytesOf("right key"));
    ASSERT_EQ(12u, enc.length);
    const Result back = decrypt(enc.bytes(), bytesOf("right key"));
    EXPECT_EQ(5u, back.length);
    EXPECT_EQ(data, back.bytes());

    // With the wrong key the decrypted length word fails its check, so no bytes come back.
    const Result wrong = decrypt(enc.bytes(), bytesOf("wrong key"));
    EXPECT_EQ(nullptr, wrong.block.get());
    EXPECT_EQ(0u, wrong.length);
}

TEST(Xxtea, DecryptRefusesWhatCannotBeCiphertext) {
    const Bytes key = bytesOf("key");
    Bytes damaged = encrypt(bytesOf("some longer plain text"), key).bytes();
    // Flips the top bit of the first word's last byte.
    damaged[3] ^= 0x80;
    const Bytes lengthTooLarge = encrypt(bytesOf("abcd"), key).bytes();  // then cut a word off
    const Bytes cases[] = {
        {},
        {1, 2, 3, 4},  // a single word never passes the length test
        {0, 0, 0, 0},
        {1},
        damaged,
        Bytes(lengthTooLarge.begin(), lengthTooLarge.begin() + 4),
    };
    for (const Bytes& c : cases) {
        const Result r = decrypt(c, key);
        EXPECT_EQ(nullptr, r.block.get()) << c.size();
        EXPECT_EQ(0u, r.length) << c.size();
    }
    // Preset to a nonzero value so the test sees the null-input path reset it to 0.
    xxtea_long length = 7;
    EXPECT_EQ(nullptr, xxtea_decrypt(nullptr, 8, key.data(), 3, &length));
    EXPECT_EQ(0u, length);
}

TEST(Xxtea, ShortKeysArePaddedAndLongKeysCut) {
    const Bytes data = bytesOf("padding check text");
    Bytes threeZeroPadded = bytesOf("abc");
    // Pads the three key bytes with zeros up to 16.
    threeZeroPadded.resize(16, 0);
    EXPECT_EQ(encrypt(data, bytesOf("abc")).bytes(), encrypt(data, threeZeroPadded).bytes());
    // A 19-byte key encrypts like its first 16 bytes.
    EXPECT_EQ(encrypt(data, bytesOf("0123456789abcdef")).bytes(),
              encrypt(data, bytesOf("0123456789abcdefXYZ")).bytes());
    // An empty key encrypts like 16 zero bytes.
    EXPECT_EQ(encrypt(data, {}).bytes(), encrypt(data, Bytes(16, 0)).bytes());
    // Keys differing only in their last byte must give different ciphertexts.
    EXPECT_NE(encrypt(data, bytesOf("abc")).bytes(), encrypt(data, bytesOf("abd")).bytes());
}
