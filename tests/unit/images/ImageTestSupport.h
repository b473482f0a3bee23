// Shared helpers of the image tests: fixture bytes, the known pixel pattern
// the fixtures were made from, hand-built container headers and a quiet,
// deterministic GL capability set.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/Image.h"
#include "base/TGAlib.h"
#include "base/TextureContainers.h"
#include "platform/Configuration.h"
#include "platform/ImageFiles.h"

namespace tarvo2d {
namespace testing {

using Bytes = std::vector<unsigned char>;

inline Bytes readFixture(const std::string& name) {
    std::ifstream in(std::string(TARVO_TEST_FIXTURES) + "/images/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 4x3 pattern of the fixtures (see tests/fixtures/images/make_fixtures.sh).
constexpr int kPatternWidth = 4;
constexpr int kPatternHeight = 3;
inline unsigned char patternChannel(int x, int y, int c) {
    switch (c) {
        case 0: return static_cast<unsigned char>(10 + 60 * x);
        case 1: return static_cast<unsigned char>(20 + 70 * y);
        case 2: return static_cast<unsigned char>(5 + 40 * x * y);
        default: return static_cast<unsigned char>(255 - 50 * x - 20 * y);
    }
}
// The pattern top row first with `channels` 3 (RGB) or 4 (RGBA).
inline Bytes patternPixels(int channels) {
    Bytes out;
    for (int y = 0; y < kPatternHeight; ++y) {
        for (int x = 0; x < kPatternWidth; ++x) {
            for (int c = 0; c < channels; ++c) {
                out.push_back(patternChannel(x, y, c));
            }
        }
    }
    return out;
}

// Little- and big-endian writers for hand-built headers.
inline void putLE32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void putLE16(Bytes& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}
inline void putBE16(Bytes& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}

// PVR version 2: header + `payload` bytes; data length field = payload size
// unless `dataLength` is given.
inline Bytes makePvrV2(uint32_t width, uint32_t height, uint32_t pixelType, size_t payload,
                       int64_t dataLength = -1) {
    Bytes b(kPvrHeaderSize + payload, 0);
    putLE32(b, 0, 52);
    putLE32(b, 4, height);
    putLE32(b, 8, width);
    putLE32(b, 16, pixelType);
    putLE32(b, 20, dataLength < 0 ? static_cast<uint32_t>(payload) : static_cast<uint32_t>(dataLength));
    b[44] = 'P'; b[45] = 'V'; b[46] = 'R'; b[47] = '!';
    for (size_t i = 0; i < payload; ++i) b[kPvrHeaderSize + i] = static_cast<unsigned char>(i * 7 + 1);
    return b;
}

// PVR version 3 with `metadata` bytes of metadata and `payload` pixel bytes.
inline Bytes makePvrV3(uint32_t width, uint32_t height, uint64_t pixelFormat, uint32_t mipmaps, uint32_t flags,
                       size_t metadata, size_t payload) {
    Bytes b(kPvrHeaderSize + metadata + payload, 0);
    b[0] = 'P'; b[1] = 'V'; b[2] = 'R'; b[3] = 3;
    putLE32(b, 4, flags);
    putLE32(b, 8, static_cast<uint32_t>(pixelFormat));
    putLE32(b, 12, static_cast<uint32_t>(pixelFormat >> 32));
    putLE32(b, 24, height);
    putLE32(b, 28, width);
    putLE32(b, 32, 1);
    putLE32(b, 36, 1);
    putLE32(b, 40, 1);
    putLE32(b, 44, mipmaps);
    putLE32(b, 48, static_cast<uint32_t>(metadata));
    for (size_t i = 0; i < payload; ++i) b[kPvrHeaderSize + metadata + i] = static_cast<unsigned char>(i + 3);
    return b;
}
inline uint64_t pvr3Format(const char* letters, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    uint64_t v = 0;
    for (int i = 0; i < 4 && letters[i] != '\0'; ++i) v |= uint64_t(uint8_t(letters[i])) << (8 * i);
    return v | (uint64_t(b0) << 32) | (uint64_t(b1) << 40) | (uint64_t(b2) << 48) | (uint64_t(b3) << 56);
}

// A full mipmap chain as the PVR texture tool stores it: every level
// width x height x bytes per pixel, down to 1x1, with level k's bytes all
// 0x11 * (k + 1) so that each level can be told from its neighbours.
inline Bytes pvrChain(uint32_t width, uint32_t height, uint32_t bytesPerPixel, int* levels) {
    Bytes out;
    *levels = 0;
    for (uint32_t w = width, h = height;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        out.insert(out.end(), size_t(w) * h * bytesPerPixel, static_cast<unsigned char>(0x11 * ++*levels));
        if (w == 1 && h == 1) {
            return out;
        }
    }
}

// Version 3 file with that full chain, its header as the tool writes it
// (linear colour, unsigned normalised bytes, depth, surfaces and faces 1),
// followed by the tool's orientation metadata block when `orientation` is
// set; the last `cut` bytes of the chain are left out.
inline Bytes toolPvrV3(uint32_t width, uint32_t height, uint64_t pixelFormat, uint32_t bytesPerPixel,
                       bool orientation, size_t cut) {
    int levels = 0;
    const Bytes chain = pvrChain(width, height, bytesPerPixel, &levels);
    Bytes metadata;
    if (orientation) {
        metadata = {'P', 'V', 'R', 3, /* key */ 3, 0, 0, 0, /* size */ 3, 0, 0, 0, 0, 0, 0};
    }
    Bytes b = makePvrV3(width, height, pixelFormat, static_cast<uint32_t>(levels), 0, metadata.size(), 0);
    std::copy(metadata.begin(), metadata.end(), b.begin() + kPvrHeaderSize);
    b.insert(b.end(), chain.begin(), chain.end() - cut);
    return b;
}

// Version 2 file with that full chain less its last `cut` bytes, its header
// as the tool writes it: data length, mipmap count without the base level,
// the mipmap flag (and the alpha flag where there is alpha) beside the
// pixel type, bits per pixel, channel masks and one surface.
struct PvrV2Masks {
    uint32_t bpp, red, green, blue, alpha;
};
inline Bytes toolPvrV2(uint32_t width, uint32_t height, uint32_t pixelType, const PvrV2Masks& masks, size_t cut) {
    int levels = 0;
    Bytes chain = pvrChain(width, height, masks.bpp / 8, &levels);
    chain.resize(chain.size() - cut);
    Bytes b = makePvrV2(width, height, pixelType, 0, static_cast<int64_t>(chain.size()));
    putLE32(b, 12, static_cast<uint32_t>(levels - 1));
    putLE32(b, 16, pixelType | 0x100 | (masks.alpha != 0 ? 0x8000 : 0));
    putLE32(b, 24, masks.bpp);
    putLE32(b, 28, masks.red);
    putLE32(b, 32, masks.green);
    putLE32(b, 36, masks.blue);
    putLE32(b, 40, masks.alpha);
    putLE32(b, 48, 1);
    b.insert(b.end(), chain.begin(), chain.end());
    return b;
}

inline Bytes makePkm(const char* magic, uint16_t format, uint16_t paddedW, uint16_t paddedH, uint16_t w, uint16_t h,
                     size_t payload) {
    Bytes b(kPkmHeaderSize + payload, 0xAB);
    for (int i = 0; i < 6; ++i) b[i] = static_cast<unsigned char>(magic[i]);
    putBE16(b, 6, format);
    putBE16(b, 8, paddedW);
    putBE16(b, 10, paddedH);
    putBE16(b, 12, w);
    putBE16(b, 14, h);
    return b;
}

inline Bytes makeDds(uint32_t width, uint32_t height, uint32_t mipmaps, const char* fourCC, size_t payload) {
    Bytes b(kDdsHeaderSize + payload, 0x5A);
    std::fill(b.begin(), b.begin() + kDdsHeaderSize, 0);
    b[0] = 'D'; b[1] = 'D'; b[2] = 'S'; b[3] = ' ';
    putLE32(b, 4, 124);
    putLE32(b, 12, height);
    putLE32(b, 16, width);
    putLE32(b, 28, mipmaps);
    for (int i = 0; i < 4; ++i) b[84 + i] = static_cast<unsigned char>(fourCC[i]);
    return b;
}

// What a TGA may carry between its header and its pixels: an
// identification field and a colour map of `mapLength` entries of
// `mapBits` bits (filled with 0xEE, so pixels read from it show).
struct TgaExtras {
    Bytes id;
    int mapType = 0;
    int mapLength = 0;
    int mapBits = 0;
    size_t mapBytes = 0;  // colour-map bytes actually written
};

// TGA header + extras + pixels as given.
inline Bytes makeTga(int type, int width, int height, int depth, int descriptor, const Bytes& pixels,
                     const TgaExtras& extras = {}) {
    Bytes b(kTgaHeaderSize, 0);
    b[0] = static_cast<unsigned char>(extras.id.size());
    b[1] = static_cast<unsigned char>(extras.mapType);
    b[2] = static_cast<unsigned char>(type);
    putLE16(b, 5, static_cast<uint16_t>(extras.mapLength));
    b[7] = static_cast<unsigned char>(extras.mapBits);
    putLE16(b, 12, static_cast<uint16_t>(width));
    putLE16(b, 14, static_cast<uint16_t>(height));
    b[16] = static_cast<unsigned char>(depth);
    b[17] = static_cast<unsigned char>(descriptor);
    b.insert(b.end(), extras.id.begin(), extras.id.end());
    b.insert(b.end(), extras.mapBytes, 0xEE);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// The engine's compressed container around `inner` (plain, version 1).
inline Bytes makeQzz(const Bytes& inner) {
    uLongf bound = compressBound(static_cast<uLong>(inner.size()));
    Bytes z(bound);
    EXPECT_EQ(compress(z.data(), &bound, inner.data(), static_cast<uLong>(inner.size())), Z_OK);
    z.resize(bound);
    Bytes b = {'Q', 'Z', 'Z', '!', 0, 0, 0, 1, 0, 0, 0, 0};
    const auto n = static_cast<uint32_t>(inner.size());
    b.push_back(static_cast<unsigned char>(n >> 24));
    b.push_back(static_cast<unsigned char>(n >> 16));
    b.push_back(static_cast<unsigned char>(n >> 8));
    b.push_back(static_cast<unsigned char>(n));
    b.insert(b.end(), z.begin(), z.end());
    return b;
}

// gzip stream around `inner`.
inline Bytes makeGzip(const Bytes& inner) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&s, static_cast<uLong>(inner.size())) + 32);
    s.next_in = const_cast<unsigned char*>(inner.data());
    s.avail_in = static_cast<uInt>(inner.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Capability sets for the container readers.
inline TextureCapabilities desktopCaps() {
    return TextureCapabilities{};  // no PVRTC, no ETC, NPOT, no BGRA8888
}

// Installs a Configuration probed from a fixed, desktop-like description so
// that Image's default capability lookup never needs a GL context.
inline void installTestConfiguration() {
    GLCapabilityInfo info;
    info.vendor = "test";
    info.hasExtensions = true;
    info.extensions = "GL_EXT_texture_compression_s3tc GL_ARB_texture_float";
    Configuration::createInstanceFromInfo(info);
}

class ImageTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override { installTestConfiguration(); }
    void TearDown() override { Configuration::destroyInstance(); }
};

}  // namespace testing
}  // namespace tarvo2d
