// Texture containers (PVR, PKM, DDS) and TGA records: headers, pixel
// formats, mipmap lists and the capability rules.
#include <cstring>

#include "ImageTestSupport.h"
#include "base/TGAlib.h"
#include "platform/Log.h"

namespace tarvo2d {
namespace testing {
namespace {

using PF = Image::PixelFormat;
using Format = Image::Format;

// Expected placement of one mipmap level inside the image's data buffer: `offset` is the byte
// distance from `getData()` and `len` the level's size in bytes.
struct Level {
    int offset;
    int len;
};

// Compares the image's mipmap table with the expected levels, in order, and checks that each
// level's address and extent agree with the data buffer. The count is checked with `ASSERT_EQ`, so
// on a mismatch this helper returns before indexing any level that may not exist. The rest of the
// calling test still runs.
void expectLevels(const Image& image, const std::vector<Level>& levels) {
    ASSERT_EQ(image.getNumberOfMipmaps(), static_cast<int>(levels.size()));
    for (size_t i = 0; i < levels.size(); ++i) {
        const Image::MipmapInfo& m = image.getMipmaps()[i];
        EXPECT_EQ(m.offset, levels[i].offset) << "level " << i;
        EXPECT_EQ(m.len, levels[i].len) << "level " << i;
        // The stored address must be derived from the image's own buffer, so the address and the
        // offset can never disagree.
        EXPECT_EQ(m.address, image.getData() + m.offset) << "level " << i;
        // No level may reach past the data length. For example, a last level at offset 96 with
        // length 8 needs at least 104 bytes.
        EXPECT_LE(m.offset + m.len, image.getDataLen()) << "level " << i;
    }
}

// --- DDS ---------------------------------------------------------------------

TEST(TextureContainers, DdsFixturesFromImageMagick) {
    // DXT1 stores 8 bytes per 4x4 block, and partial blocks round up. 16x8 is 4x2 blocks (64
    // bytes), 8x4 is 2x1 blocks (16), and 4x2, 2x1 and 1x1 take one block of 8 each, giving 104
    // bytes in all.
    const Bytes dxt1 = readFixture("dxt1_mips.dds");  // 16x8, 5 levels
    Image image;
    ASSERT_TRUE(tarvo2d::decodeImage(image, dxt1.data(), static_cast<ptrdiff_t>(dxt1.size())));
    EXPECT_EQ(image.getFileType(), Format::DDS);
    EXPECT_EQ(image.getRenderFormat(), PF::S3TC_DXT1);
    EXPECT_EQ(image.getWidth(), 16);
    EXPECT_EQ(image.getHeight(), 8);
    EXPECT_TRUE(image.isCompressed());
    // A DDS file carries 128 bytes before the pixels: the 4-byte magic and the 124-byte header.
    // Everything after them becomes the image data.
    EXPECT_EQ(image.getDataLen(), static_cast<ptrdiff_t>(dxt1.size() - 128));
    // The compressed payload is taken over byte for byte, not re-encoded.
    EXPECT_EQ(memcmp(image.getData(), dxt1.data() + 128, dxt1.size() - 128), 0);
    expectLevels(image, {{0, 64}, {64, 16}, {80, 8}, {88, 8}, {96, 8}});

    // DXT5 blocks are 16 bytes, so 8x8 is 2x2 blocks, or 64 bytes in a single level.
    const Bytes dxt5 = readFixture("dxt5.dds");  // 8x8, one level
    Image five;
    ASSERT_TRUE(tarvo2d::decodeImage(five, dxt5.data(), static_cast<ptrdiff_t>(dxt5.size())));
    EXPECT_EQ(five.getRenderFormat(), PF::S3TC_DXT5);
    expectLevels(five, {{0, 64}});
}

// Each case builds a DDS from width, height, level count, four-character code and payload length.
// It states whether decoding succeeds, the render format, and the level table expected on success.
TEST(TextureContainers, DdsLevelRules) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
        PF format;
        std::vector<Level> levels;
    };
    const Case cases[] = {
        {"1x1 DXT1 is 8 bytes", makeDds(1, 1, 1, "DXT1", 8), true, PF::S3TC_DXT1, {{0, 8}}},
        {"1x1 DXT5 is 16 bytes", makeDds(1, 1, 1, "DXT5", 16), true, PF::S3TC_DXT5, {{0, 16}}},
        {"1x1 DXT3 is 16 bytes", makeDds(1, 1, 1, "DXT3", 16), true, PF::S3TC_DXT3, {{0, 16}}},
        {"count 0 gives one level", makeDds(8, 8, 0, "DXT1", 32), true, PF::S3TC_DXT1, {{0, 32}}},
        {"other codes keep format none", makeDds(4, 4, 1, "ATI2", 16), true, PF::NONE, {{0, 16}}},
        // 8x2: 2x1 blocks; 4x1; 2x0 and 1x0 count one block row.
        {"8x2 chain down to 1x0", makeDds(8, 2, 4, "DXT1", 40), true, PF::S3TC_DXT1,
         {{0, 16}, {16, 8}, {24, 8}, {32, 8}}},
        {"levels past the data fail", makeDds(8, 8, 2, "DXT1", 39), false, PF::NONE, {}},
        {"17 levels fail", makeDds(65535, 1, 17, "DXT1", 1 << 16), false, PF::NONE, {}},
        {"header alone fails", makeDds(4, 4, 1, "DXT1", 0), false, PF::NONE, {}},
        {"zero width fails", makeDds(0, 4, 1, "DXT1", 8), false, PF::NONE, {}},
    };
    // Collects the log output of the refused cases, so the expected failures do not flood the test
    // output.
    ScopedLogCapture quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        const bool ok = tarvo2d::decodeImage(image, c.bytes.data(), static_cast<ptrdiff_t>(c.bytes.size()));
        // Stops at the first case whose outcome differs, rather than reading the level table of an
        // image in an unexpected state.
        ASSERT_EQ(ok, c.ok);
        if (!ok) {
            // A refused file leaves no pixel buffer behind.
            EXPECT_EQ(image.getData(), nullptr);
            continue;
        }
        EXPECT_EQ(image.getRenderFormat(), c.format);
        expectLevels(image, c.levels);
    }
    // Three bytes "DDS" are detected as DDS but are no image.
    const unsigned char dds[] = {'D', 'D', 'S'};
    // Detection needs only the magic. Decoding then fails for lack of a header, but the detected
    // type stays recorded.
    Image image;
    EXPECT_FALSE(tarvo2d::decodeImage(image, dds, 3));
    // The file type is set before parsing, so it survives the failure.
    EXPECT_EQ(image.getFileType(), Format::DDS);
}

// --- PKM ---------------------------------------------------------------------

TEST(TextureContainers, PkmHeaders) {
    // Each header is checked against both ETC1 and ETC2 detection. A header is at most one of
    // them.
    struct Case {
        Bytes header;
        bool etc1;
        bool etc2;
    };
    // The PKM 10 cases accept padded sizes 0 to 3 above the real size (8 for 5) and refuse padding
    // 4 above or any padding below. PKM 20 accepts format codes 1 and 3 and refuses 0 and 2. PKM
    // 30 is neither.
    const Case cases[] = {
        {makePkm("PKM 10", 0, 8, 8, 8, 8, 0), true, false},
        {makePkm("PKM 10", 0, 8, 8, 5, 5, 0), true, false},
        {makePkm("PKM 10", 0, 8, 8, 4, 8, 0), false, false},  // padded 4 above the width
        {makePkm("PKM 10", 0, 8, 12, 8, 8, 0), false, false},
        {makePkm("PKM 10", 0, 4, 8, 8, 8, 0), false, false},  // padded below the width
        {makePkm("PKM 10", 1, 8, 8, 8, 8, 0), false, false},  // ETC1 format must be 0
        {makePkm("PKM 20", 1, 8, 8, 8, 8, 0), false, true},
        {makePkm("PKM 20", 3, 8, 8, 7, 6, 0), false, true},
        {makePkm("PKM 20", 2, 8, 8, 8, 8, 0), false, false},
        {makePkm("PKM 20", 0, 8, 8, 8, 8, 0), false, false},
        {makePkm("PKM 30", 1, 8, 8, 8, 8, 0), false, false},
    };
    // The case index in the message identifies which header broke, since these cases have no
    // names.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        EXPECT_EQ(isPkmEtc1(cases[i].header.data(), cases[i].header.size()), cases[i].etc1) << "case " << i;
        EXPECT_EQ(isPkmEtc2(cases[i].header.data(), cases[i].header.size()), cases[i].etc2) << "case " << i;
    }
    const Bytes good = makePkm("PKM 10", 0, 8, 8, 8, 8, 0);
    // The header itself is valid, so only the 15-byte length, one short of the 16-byte PKM header,
    // makes detection fail.
    EXPECT_FALSE(isPkmEtc1(good.data(), 15));  // shorter than a header
}

TEST(TextureContainers, PkmReaders) {
    // Keeps the log lines from the refused files out of the output.
    ScopedLogCapture quiet;
    // ETC1 is detected and sized, but not decoded.
    const Bytes etc1 = makePkm("PKM 10", 0, 8, 4, 6, 4, 32);
    // The ETC1 file is 6x4 padded to 8x4. Decoding refuses it, yet the type and the real size, not
    // the padded one, are already read.
    Image one;
    EXPECT_FALSE(tarvo2d::decodeImage(one, etc1.data(), static_cast<ptrdiff_t>(etc1.size())));
    EXPECT_EQ(one.getFileType(), Format::ETC);
    EXPECT_EQ(one.getWidth(), 6);
    EXPECT_EQ(one.getHeight(), 4);

    struct Case {
        uint16_t format;
        uint16_t width;
        uint16_t height;
        size_t payload;
        bool ok;
        PF expected;
    };
    // Block sizes: ETC2 RGB is 8 bytes per 4x4 block and RGBA is 16. An 8x8 image is 2x2 blocks,
    // so RGB needs 32 bytes and RGBA 64. A payload of 32 under format 3 is short by half, and 31
    // under format 1 is one byte short.
    const Case cases[] = {
        {1, 8, 8, 32, true, PF::ETC2_RGB},     // 2x2 blocks of 8 bytes
        {3, 8, 8, 64, true, PF::ETC2_RGBA},    // 2x2 blocks of 16 bytes
        {3, 5, 5, 64, true, PF::ETC2_RGBA},    // padded to 8x8
        {1, 8, 8, 31, false, PF::NONE},        // payload short of the blocks
        {3, 8, 8, 32, false, PF::NONE},
        {1, 0, 0, 32, false, PF::NONE},        // no pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.format << " " << c.width << "x" << c.height << " " << c.payload);
        // Rounds the real size up to whole 4-pixel blocks, as a PKM header stores it: 5 gives
        // (5+3)/4*4 = 8, 8 stays 8 and 0 stays 0.
        const uint16_t padded = static_cast<uint16_t>((c.width + 3) / 4 * 4);
        const uint16_t paddedH = static_cast<uint16_t>((c.height + 3) / 4 * 4);
        const Bytes bytes = makePkm("PKM 20", c.format, padded, paddedH, c.width, c.height, c.payload);
        Image image;
        ASSERT_EQ(tarvo2d::decodeImage(image, bytes.data(), static_cast<ptrdiff_t>(bytes.size())), c.ok);
        if (c.ok) {
            EXPECT_EQ(image.getFileType(), Format::ETC2);
            EXPECT_EQ(image.getRenderFormat(), c.expected);
            // The image reports the real width, 5 in the padded case, not the padded 8.
            EXPECT_EQ(image.getWidth(), c.width);
            // The whole payload becomes the data, and no mipmap table is built for this
            // single-level container.
            EXPECT_EQ(image.getDataLen(), static_cast<ptrdiff_t>(c.payload));
            EXPECT_EQ(image.getNumberOfMipmaps(), 0);
            EXPECT_TRUE(image.isCompressed());
        }
    }
}

// --- PVR ---------------------------------------------------------------------

TEST(TextureContainers, PvrV2) {
    // Keeps the log lines of the refused files out of the output.
    ScopedLogCapture quiet;
    // 4x4 RGBA8888 with levels 4x4 (64), 2x2 (16), 1x1 (4).
    const Bytes rgba = makePvrV2(4, 4, 0x12, 84);
    Image image;
    // `initWithImageData` takes the device capabilities, because whether a PVR is accepted depends
    // on them.
    ASSERT_TRUE(image.initWithImageData(rgba.data(), static_cast<ptrdiff_t>(rgba.size()), desktopCaps()));
    EXPECT_EQ(image.getFileType(), Format::PVR);
    EXPECT_EQ(image.getRenderFormat(), PF::RGBA8888);
    EXPECT_FALSE(image.hasPremultipliedAlpha());
    EXPECT_EQ(image.getDataLen(), 84);
    // The PVR v2 header is 52 bytes, so the pixel data begins at byte 52 of the file.
    EXPECT_EQ(memcmp(image.getData(), rgba.data() + 52, 84), 0);
    // The level chain halves each side: 4x4x4 = 64 bytes, 2x2x4 = 16 and 1x1x4 = 4, which adds up
    // to the 84-byte payload.
    expectLevels(image, {{0, 64}, {64, 16}, {80, 4}});

    struct Case {
        const char* what;
        Bytes bytes;
        TextureCapabilities caps;
        bool ok;
    };
    // Each variant changes one flag of the desktop capabilities, so a case tests exactly one rule.
    TextureCapabilities noNpot = desktopCaps();
    noNpot.supportsNPOT = false;
    TextureCapabilities bgra = desktopCaps();
    bgra.supportsBGRA8888 = true;
    TextureCapabilities pvrtc = desktopCaps();
    pvrtc.supportsPVRTC = true;
    // The optional fifth argument of `makePvrV2` overrides the data length written into the
    // header. 65 claims more bytes than the file holds, and 63 is less than the 64 the first 4x4
    // RGBA level needs. The levels follow from the data length: 1x1 levels stay 1x1 at 4 bytes
    // each, so 64 bytes make 16 levels and 68 make 17, one over the accepted count.
    const Case cases[] = {
        {"100x64 without NPOT fails", makePvrV2(100, 64, 0x12, 100 * 64 * 4), noNpot, false},
        {"100x64 with NPOT", makePvrV2(100, 64, 0x12, 100 * 64 * 4), desktopCaps(), true},
        {"64x64 without NPOT", makePvrV2(64, 64, 0x12, 64 * 64 * 4), noNpot, true},
        {"RGB565", makePvrV2(4, 4, 0x13, 32), desktopCaps(), true},
        {"A8", makePvrV2(4, 4, 0x1B, 16), desktopCaps(), true},
        {"BGRA8888 without support fails", makePvrV2(4, 4, 0x1A, 64), desktopCaps(), false},
        {"BGRA8888 with support", makePvrV2(4, 4, 0x1A, 64), bgra, true},
        {"PVRTC4 relabelled as RGBA fails", makePvrV2(8, 8, 0x19, 32), desktopCaps(), false},
        {"PVRTC4 with PVRTC support has no GL row", makePvrV2(8, 8, 0x19, 32), pvrtc, false},
        {"unknown pixel type 0x14 fails", makePvrV2(4, 4, 0x14, 64), desktopCaps(), false},
        {"data length beyond the file fails", makePvrV2(4, 4, 0x12, 64, 65), desktopCaps(), false},
        {"first level beyond the data length fails", makePvrV2(4, 4, 0x12, 64, 63), desktopCaps(), false},
        {"data length 0 with 4 of the 256 pixel bytes fails", makePvrV2(8, 8, 0x12, 4, 0), desktopCaps(), false},
        {"data length 0 with every pixel byte fails", makePvrV2(8, 8, 0x12, 256, 0), desktopCaps(), false},
        {"16 levels of 1x1", makePvrV2(1, 1, 0x12, 16 * 4), desktopCaps(), true},
        {"more than 16 levels fail", makePvrV2(1, 1, 0x12, 17 * 4), desktopCaps(), false},
        {"zero height fails", makePvrV2(4, 0, 0x12, 64), desktopCaps(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image other;
        // Only acceptance is checked here. Format details are covered by the first image and the
        // other tests.
        EXPECT_EQ(other.initWithImageData(c.bytes.data(), static_cast<ptrdiff_t>(c.bytes.size()), c.caps), c.ok);
    }
}

TEST(TextureContainers, PvrV3) {
    // Keeps the log lines of the refused files out of the output.
    ScopedLogCapture quiet;
    // 4x2 RGB888 with 8 bytes of metadata, premultiplied flag, 2 levels:
    // 4x2 (24 bytes) and 2x1 (6).
    const uint64_t rgb888 = pvr3Format("rgb", 8, 8, 8, 0);
    // The arguments after the format are the level count 2, the flags 2 (the PVR v3
    // premultiplied-alpha flag), 8 bytes of metadata and a 30-byte payload.
    const Bytes bytes = makePvrV3(4, 2, rgb888, 2, 2, 8, 30);
    Image image;
    ASSERT_TRUE(image.initWithImageData(bytes.data(), static_cast<ptrdiff_t>(bytes.size()), desktopCaps()));
    EXPECT_EQ(image.getFileType(), Format::PVR);
    EXPECT_EQ(image.getRenderFormat(), PF::RGB888);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    EXPECT_EQ(image.getWidth(), 4);
    EXPECT_EQ(image.getHeight(), 2);
    EXPECT_EQ(image.getDataLen(), 30);
    // The PVR v3 header is 52 bytes and 8 bytes of metadata follow, so the pixels start at byte
    // 60.
    EXPECT_EQ(memcmp(image.getData(), bytes.data() + 60, 30), 0);
    // RGB888 takes 3 bytes per pixel: 4x2 is 24 bytes, 2x1 is 6.
    expectLevels(image, {{0, 24}, {24, 6}});

    TextureCapabilities bgra = desktopCaps();
    bgra.supportsBGRA8888 = true;
    struct Case {
        const char* what;
        Bytes bytes;
        TextureCapabilities caps;
        bool ok;
        PF format;
    };
    // Level sizes for the refused cases: a 4x4 RGBA8888 level is 64 bytes, so 63 bytes miss the
    // first level. Two levels need 64 + 16 = 80, so 64 bytes miss the second. Raw format values 2
    // and 6 are the compressed formats the case names give, and `desktopCaps()` has no row for
    // them.
    const Case cases[] = {
        {"rgba8888", makePvrV3(2, 2, pvr3Format("rgba", 8, 8, 8, 8), 1, 0, 0, 16), desktopCaps(), true, PF::RGBA8888},
        {"rgba4444", makePvrV3(2, 2, pvr3Format("rgba", 4, 4, 4, 4), 1, 0, 0, 8), desktopCaps(), true, PF::RGBA4444},
        {"rgba5551", makePvrV3(2, 2, pvr3Format("rgba", 5, 5, 5, 1), 1, 0, 0, 8), desktopCaps(), true, PF::RGB5A1},
        {"rgb565", makePvrV3(2, 2, pvr3Format("rgb", 5, 6, 5, 0), 1, 0, 0, 8), desktopCaps(), true, PF::RGB565},
        {"a8", makePvrV3(2, 2, pvr3Format("a", 8, 0, 0, 0), 1, 0, 0, 4), desktopCaps(), true, PF::A8},
        {"l8", makePvrV3(2, 2, pvr3Format("l", 8, 0, 0, 0), 1, 0, 0, 4), desktopCaps(), true, PF::I8},
        {"la88", makePvrV3(2, 2, pvr3Format("la", 8, 8, 0, 0), 1, 0, 0, 8), desktopCaps(), true, PF::AI88},
        {"bgra with support", makePvrV3(2, 2, pvr3Format("bgra", 8, 8, 8, 8), 1, 0, 0, 16), bgra, true,
         PF::BGRA8888},
        {"bgra without support", makePvrV3(2, 2, pvr3Format("bgra", 8, 8, 8, 8), 1, 0, 0, 16), desktopCaps(),
         false, PF::NONE},
        {"PVRTC4 relabelled fails", makePvrV3(8, 8, 2, 1, 0, 0, 32), desktopCaps(), false, PF::NONE},
        {"ETC1 relabelled fails", makePvrV3(8, 8, 6, 1, 0, 0, 32), desktopCaps(), false, PF::NONE},
        {"rgba 16 bits fails", makePvrV3(2, 2, pvr3Format("rgba", 16, 16, 16, 16), 1, 0, 0, 32), desktopCaps(),
         false, PF::NONE},
        {"17 levels fail", makePvrV3(1, 1, pvr3Format("a", 8, 0, 0, 0), 17, 0, 0, 64), desktopCaps(), false,
         PF::NONE},
        {"metadata past the end fails", makePvrV3(2, 2, pvr3Format("a", 8, 0, 0, 0), 1, 0, 0, 4), desktopCaps(),
         false, PF::NONE},
        {"level past the data fails", makePvrV3(4, 4, pvr3Format("rgba", 8, 8, 8, 8), 1, 0, 0, 63), desktopCaps(),
         false, PF::NONE},
        {"second level past the data fails", makePvrV3(4, 4, pvr3Format("rgba", 8, 8, 8, 8), 2, 0, 0, 64),
         desktopCaps(), false, PF::NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases are const, so the header patch is made on a copy.
        Bytes b = c.bytes;
        if (std::string(c.what) == "metadata past the end fails") {
            // Byte 48 of a PVR v3 header holds the metadata size. Raising it to 5 while the file
            // has only the 4 pixel bytes after the header pushes the metadata past the end.
            putLE32(b, 48, 5);  // 5 bytes of metadata, 4 present
        }
        Image other;
        ASSERT_EQ(other.initWithImageData(b.data(), static_cast<ptrdiff_t>(b.size()), c.caps), c.ok);
        if (c.ok) {
            EXPECT_EQ(other.getRenderFormat(), c.format);
            // Every accepted case here was built with one level.
            EXPECT_EQ(other.getNumberOfMipmaps(), 1);
        }
    }
}

// Uncompressed levels hold exactly their pixels, so a chain that is not
// square keeps its last levels (2x1, 1x1 and the like) whole.
TEST(TextureContainers, PvrNonSquareChainsKeepEveryLevel) {
    // Each mask set lists bits per pixel, then the red, green, blue and alpha masks, as a PVR v2
    // header stores them.
    const PvrV2Masks rgba8888{32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    const PvrV2Masks rgba4444{16, 0xF000, 0x0F00, 0x00F0, 0x000F};
    const PvrV2Masks i8{8, 0xFF, 0, 0, 0};
    // 64x32 RGBA8888, halving each side down to 1x1: 64x32x4 = 8192, 32x16 = 2048, 16x8 = 512, 8x4
    // = 128, 4x2 = 32, 2x1 = 8 and 1x1 = 4 bytes, ending at byte 10924.
    const std::vector<Level> chain64x32x4 = {{0, 8192},    {8192, 2048}, {10240, 512}, {10752, 128},
                                             {10880, 32},  {10912, 8},   {10920, 4}};
    struct Case {
        const char* what;
        Bytes bytes;
        PF format;
        int pixelBytes;  // per pixel, for the smallest levels' contents
        std::vector<Level> levels;  // empty: refused
    };
    // The last argument of the tool builders drops that many bytes from the end of the file. One
    // missing byte cuts the 1x1 level and must refuse the whole file. For 4x16 I8 the chain runs
    // 4x16 (64 bytes), 2x8 (16), 1x4 (4), 1x2 (2) and 1x1 (1).
    const Case cases[] = {
        {"v3 rgba8888 64x32 with orientation metadata",
         toolPvrV3(64, 32, pvr3Format("rgba", 8, 8, 8, 8), 4, true, 0), PF::RGBA8888, 4, chain64x32x4},
        {"v3 rgba4444 64x32", toolPvrV3(64, 32, pvr3Format("rgba", 4, 4, 4, 4), 2, false, 0), PF::RGBA4444, 2,
         {{0, 4096}, {4096, 1024}, {5120, 256}, {5376, 64}, {5440, 16}, {5456, 4}, {5460, 2}}},
        {"v3 l8 16x4", toolPvrV3(16, 4, pvr3Format("l", 8, 0, 0, 0), 1, true, 0), PF::I8, 1,
         {{0, 64}, {64, 16}, {80, 4}, {84, 2}, {86, 1}}},
        {"v3 rgba8888 64x32 one byte short", toolPvrV3(64, 32, pvr3Format("rgba", 8, 8, 8, 8), 4, false, 1),
         PF::NONE, 0, {}},
        {"v2 rgba8888 64x32", toolPvrV2(64, 32, 0x12, rgba8888, 0), PF::RGBA8888, 4, chain64x32x4},
        {"v2 rgba4444 32x8", toolPvrV2(32, 8, 0x10, rgba4444, 0), PF::RGBA4444, 2,
         {{0, 512}, {512, 128}, {640, 32}, {672, 8}, {680, 4}, {684, 2}}},
        {"v2 i8 4x16", toolPvrV2(4, 16, 0x16, i8, 0), PF::I8, 1, {{0, 64}, {64, 16}, {80, 4}, {84, 2}, {86, 1}}},
        {"v2 rgba8888 64x32 one byte short", toolPvrV2(64, 32, 0x12, rgba8888, 1), PF::NONE, 0, {}},
    };
    // The captured log is printed with a failed acceptance check, then cleared so each case shows
    // only its own lines.
    ScopedLogCapture quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        const bool ok =
            image.initWithImageData(c.bytes.data(), static_cast<ptrdiff_t>(c.bytes.size()), desktopCaps());
        EXPECT_EQ(ok, !c.levels.empty()) << quiet.all();
        quiet.clear();
        if (!ok) {
            EXPECT_EQ(image.getData(), nullptr);
            continue;
        }
        if (c.levels.empty()) {
            continue;  // accepted though it should not be: reported above
        }
        EXPECT_EQ(image.getFileType(), Format::PVR);
        EXPECT_EQ(image.getRenderFormat(), c.format);
        expectLevels(image, c.levels);
        // Levels are packed back to back, so the data length must end exactly where the last level
        // ends, with no bytes left over or cut.
        EXPECT_EQ(image.getDataLen(), c.levels.back().offset + c.levels.back().len);
        // The 2x1 (or 1x2) and 1x1 levels hold their own pixels.
        const int n = image.getNumberOfMipmaps();
        // Checks the two smallest levels, where the chain stops halving one side. Level k is
        // expected to be filled with the byte 0x11*(k+1). In the seven-level RGBA8888 chain, level
        // 5 (2x1) is 8 bytes of 0x66 and level 6 (1x1) is 4 bytes of 0x77.
        for (int k = n - 2; k < n; ++k) {
            const Image::MipmapInfo& m = image.getMipmaps()[k];
            // The second-to-last level is two pixels (2x1 or 1x2) and the last level is one.
            const int pixels = k == n - 1 ? 1 : 2;
            EXPECT_EQ(Bytes(m.address, m.address + m.len),
                      Bytes(size_t(pixels * c.pixelBytes), static_cast<unsigned char>(0x11 * (k + 1))))
                << "level " << k;
        }
    }
}

// Level sizes as the formats store them: compressed levels are whole
// blocks of 8 bytes, PVRTC never fewer than two each way, ETC1 one.
TEST(TextureContainers, PvrLevelSizes) {
    // Each case gives the byte size `pvrLevelSize` must return for one level of the given format
    // and size.
    struct Case {
        PF format;
        uint32_t width;
        uint32_t height;
        uint64_t bytes;
    };
    const Case cases[] = {
        {PF::RGBA8888, 64, 32, 8192}, {PF::RGBA8888, 2, 1, 8}, {PF::RGBA8888, 1, 1, 4},
        {PF::BGRA8888, 1, 2, 8},      {PF::RGB888, 3, 1, 9},   {PF::RGB565, 1, 1, 2},
        {PF::RGBA4444, 2, 1, 4},      {PF::AI88, 1, 1, 2},     {PF::I8, 1, 1, 1},
        {PF::A8, 5, 3, 15},
        // PVRTC 4 bits: 4x4 blocks, 8x8 pixels at least.
        {PF::PVRTC4, 32, 32, 512}, {PF::PVRTC4A, 16, 8, 64}, {PF::PVRTC4, 8, 8, 32},
        {PF::PVRTC4, 4, 4, 32},    {PF::PVRTC4A, 1, 1, 32},
        // PVRTC 2 bits: 8x4 blocks, 16x8 pixels at least.
        {PF::PVRTC2, 32, 32, 256}, {PF::PVRTC2A, 16, 8, 32}, {PF::PVRTC2, 8, 8, 32},
        {PF::PVRTC2A, 1, 1, 32},
        // ETC1: 4x4 blocks, partial blocks rounded up.
        {PF::ETC, 64, 32, 1024}, {PF::ETC, 8, 4, 16}, {PF::ETC, 6, 6, 32},
        {PF::ETC, 4, 4, 8},      {PF::ETC, 2, 2, 8},  {PF::ETC, 1, 1, 8},
        // Not stored in PVR files.
        {PF::S3TC_DXT1, 4, 4, 0}, {PF::NONE, 4, 4, 0},
    };
    for (const Case& c : cases) {
        // Worked rules from the cases: PVRTC4 takes max(w,8)*max(h,8)/2 bytes, so 4x4 gives 8*8/2
        // = 32. PVRTC2 takes max(w,16)*max(h,8)/4, so 8x8 gives 16*8/4 = 32. ETC1 takes
        // ceil(w/4)*ceil(h/4)*8, so 6x6 gives 2*2*8 = 32. Formats not stored in PVR give 0.
        EXPECT_EQ(pvrLevelSize(c.format, c.width, c.height), c.bytes)
            << "format " << static_cast<int>(c.format) << " " << c.width << "x" << c.height;
    }
}

// Without hardware support, PVRTC in either layout maps to RGBA8888 and ETC to RGB888. DXT1 is
// returned unchanged even with these desktop capabilities. Once support is flagged, PVRTC and ETC
// are kept as they are.
TEST(TextureContainers, DevicePixelFormat) {
    TextureCapabilities caps = desktopCaps();
    EXPECT_EQ(getDevicePixelFormat(PF::PVRTC4, caps), PF::RGBA8888);
    EXPECT_EQ(getDevicePixelFormat(PF::PVRTC2A, caps), PF::RGBA8888);
    EXPECT_EQ(getDevicePixelFormat(PF::ETC, caps), PF::RGB888);
    EXPECT_EQ(getDevicePixelFormat(PF::S3TC_DXT1, caps), PF::S3TC_DXT1);
    caps.supportsPVRTC = true;
    caps.supportsETC = true;
    EXPECT_EQ(getDevicePixelFormat(PF::PVRTC4, caps), PF::PVRTC4);
    EXPECT_EQ(getDevicePixelFormat(PF::ETC, caps), PF::ETC);
}

// --- TGA ---------------------------------------------------------------------

// Two rows of 2 BGR pixels: row A then row B as stored.
const Bytes kTgaRows = {1, 2, 3, 4, 5, 6, /* row B */ 7, 8, 9, 10, 11, 12};

// `makeTga` takes the image type (2 is uncompressed true colour), width, height, bits per pixel,
// descriptor byte and pixel bytes. The file length is the 18-byte header plus the pixels.
TEST(TextureContainers, TgaRowOrderFollowsTheDescriptor) {
    // Bit 0x20 clear: rows as stored (BGR turned into RGB).
    auto stored = readTga(makeTga(2, 2, 2, 24, 0x00, kTgaRows).data(), 18 + kTgaRows.size());
    ASSERT_EQ(stored->status, TGAStatus::OK);
    // `flipped` stays false in both cases. The rows are put in order while reading rather than
    // left marked for later.
    EXPECT_FALSE(stored->flipped);
    EXPECT_EQ(Bytes(stored->imageData, stored->imageData + 12), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
    // Bit set: top row first in the file, so the rows are reversed.
    auto flipped = readTga(makeTga(2, 2, 2, 24, 0x20, kTgaRows).data(), 18 + kTgaRows.size());
    ASSERT_EQ(flipped->status, TGAStatus::OK);
    EXPECT_FALSE(flipped->flipped);
    // Row B (7..12) now comes first, and each pixel is still swapped from BGR to RGB.
    EXPECT_EQ(Bytes(flipped->imageData, flipped->imageData + 12), (Bytes{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
}

TEST(TextureContainers, TgaRecordsAndImages) {
    // Each case states the record status from `readTga` and, separately, whether `initWithTGAData`
    // accepts the same bytes. A record can be OK while the image is refused.
    struct Case {
        const char* what;
        Bytes bytes;
        TGAStatus status;
        bool imageOk;
        PF format;
        Bytes pixels;
    };
    // Run-length: a run of 3 copies of one pixel, then one raw pixel.
    const Bytes rle = {0x82, 1, 2, 3, 0x00, 4, 5, 6};
    // Returns a copy of the bytes without the last n, to cut a field that `makeTga` wrote whole.
    auto withoutLast = [](Bytes b, size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    // Type 10 is run-length true colour, 3 grey, 1 colour-mapped and 9 run-length colour-mapped.
    // The 0xFF packet asks for 128 copies in a 1x1 image, and decoding stops after the one pixel.
    // The 16-bit run-length case repeats 0x1234 twice with alpha 0, then gives a raw 0xFFFF that
    // stays all ones.
    const Case cases[] = {
        {"run-length true colour", makeTga(10, 2, 2, 24, 0, rle), TGAStatus::OK, true, PF::RGB888,
         {3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4}},
        {"run-length ending early fails", makeTga(10, 2, 2, 24, 0, Bytes(rle.begin(), rle.begin() + 6)),
         TGAStatus::ErrorCompressed, false, PF::NONE, {}},
        {"run-length run past the last pixel stops there", makeTga(10, 1, 1, 24, 0, {0xFF, 9, 8, 7}), TGAStatus::OK,
         true, PF::RGB888, {7, 8, 9}},
        // 16 bits: the word 0x1234 is attribute 0, red 4, green 17, blue 20;
        // in GL's 5-5-5-1 order that is 0x2468 with alpha 0, 0x2469 opaque.
        // The attribute bit is alpha only where the descriptor declares an
        // alpha bit (bits 0-3).
        {"16-bit without alpha bits is opaque", makeTga(2, 2, 1, 16, 0, {0x34, 0x12, 0x34, 0x92}), TGAStatus::OK,
         true, PF::RGB5A1, {0x69, 0x24, 0x69, 0x24}},
        {"16-bit with an alpha bit", makeTga(2, 2, 1, 16, 0x01, {0x34, 0x12, 0x34, 0x92}), TGAStatus::OK, true,
         PF::RGB5A1, {0x68, 0x24, 0x69, 0x24}},
        {"16-bit run-length", makeTga(10, 3, 1, 16, 0x01, {0x81, 0x34, 0x12, 0x00, 0xFF, 0xFF}), TGAStatus::OK, true,
         PF::RGB5A1, {0x68, 0x24, 0x68, 0x24, 0xFF, 0xFF}},
        // Identification field and colour map come between the header and
        // the pixels; a colour map is there only when byte 1 says so, with
        // whole bytes per entry (15 bits take 2).
        {"identification field skipped", makeTga(2, 1, 1, 24, 0, {1, 2, 3}, {{'a', 'b', 'c'}}), TGAStatus::OK, true,
         PF::RGB888, {3, 2, 1}},
        {"colour map skipped", makeTga(2, 1, 1, 24, 0, {1, 2, 3}, {{9}, 1, 3, 15, 6}), TGAStatus::OK, true,
         PF::RGB888, {3, 2, 1}},
        {"colour map of 32-bit entries skipped", makeTga(2, 1, 1, 24, 0, {1, 2, 3}, {{}, 1, 2, 32, 8}),
         TGAStatus::OK, true, PF::RGB888, {3, 2, 1}},
        {"colour-map fields without a map are ignored", makeTga(2, 1, 1, 24, 0, {1, 2, 3}, {{}, 0, 300, 24, 0}),
         TGAStatus::OK, true, PF::RGB888, {3, 2, 1}},
        {"run-length behind identification and colour map",
         makeTga(10, 2, 1, 24, 0, {0x81, 1, 2, 3}, {{7, 7}, 1, 1, 24, 3}), TGAStatus::OK, true, PF::RGB888,
         {3, 2, 1, 3, 2, 1}},
        {"identification past the end fails", withoutLast(makeTga(2, 1, 1, 24, 0, {}, {Bytes(4, 'x')}), 2),
         TGAStatus::ErrorReadingFile, false, PF::NONE, {}},
        {"colour map past the end fails", makeTga(2, 1, 1, 24, 0, {}, {{}, 1, 4, 24, 3}),
         TGAStatus::ErrorReadingFile, false, PF::NONE, {}},
        {"pixels cut by the colour map fail", makeTga(2, 1, 1, 24, 0, {1, 2}, {{}, 1, 1, 24, 3}),
         TGAStatus::ErrorReadingFile, false, PF::NONE, {}},
        {"run-length colour map past the end fails", makeTga(10, 1, 1, 24, 0, {}, {{}, 1, 100, 24, 3}),
         TGAStatus::ErrorReadingFile, false, PF::NONE, {}},
        {"32-bit", makeTga(2, 1, 1, 32, 0, {1, 2, 3, 4}), TGAStatus::OK, true, PF::RGBA8888, {3, 2, 1, 4}},
        {"grey", makeTga(3, 2, 1, 8, 0, {7, 9}), TGAStatus::OK, true, PF::I8, {7, 9}},
        {"grey of 16 bits is no image", makeTga(3, 1, 1, 16, 0, {7, 9}), TGAStatus::OK, false, PF::NONE, {}},
        {"true colour of 8 bits is no image", makeTga(2, 1, 1, 8, 0, {7}), TGAStatus::OK, false, PF::NONE, {}},
        {"colour-mapped fails", makeTga(1, 1, 1, 8, 0, {0}), TGAStatus::ErrorIndexed, false, PF::NONE, {}},
        {"type 9 fails", makeTga(9, 1, 1, 8, 0, {0}), TGAStatus::ErrorReadingFile, false, PF::NONE, {}},
        {"short pixels fail", makeTga(2, 2, 2, 24, 0, Bytes(11, 0)), TGAStatus::ErrorReadingFile, false, PF::NONE,
         {}},
        {"15 bits fail", makeTga(2, 1, 1, 15, 0, {0, 0}), TGAStatus::ErrorReadingFile, false, PF::NONE, {}},
        {"zero width fails", makeTga(2, 0, 1, 24, 0, {}), TGAStatus::ErrorReadingFile, false, PF::NONE, {}},
        {"header cut short", Bytes(17, 0), TGAStatus::ErrorReadingFile, false, PF::NONE, {}},
    };
    // Keeps the log lines of the refused records out of the output.
    ScopedLogCapture quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = readTga(c.bytes.data(), c.bytes.size());
        // Every input here, even a bad one, yields a record that carries a status. Only a null
        // pointer gives no record.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->status, c.status);
        if (record->status != TGAStatus::OK) {
            // A failed record must not hold a pixel buffer.
            EXPECT_EQ(record->imageData, nullptr);
        }
        Image image;
        // The image path parses the bytes again on its own, so the record's status does not decide
        // acceptance. The 16-bit grey and 8-bit true colour cases read as OK but give no image.
        ASSERT_EQ(image.initWithTGAData(c.bytes.data(), static_cast<ptrdiff_t>(c.bytes.size())), c.imageOk);
        if (c.imageOk) {
            EXPECT_EQ(image.getFileType(), Format::TGA);
            EXPECT_EQ(image.getRenderFormat(), c.format);
            EXPECT_EQ(Bytes(image.getData(), image.getData() + image.getDataLen()), c.pixels);
        }
    }
    // A null input yields no record at all, even with a nonzero size.
    EXPECT_EQ(readTga(nullptr, 10), nullptr);
}

}  // namespace
}  // namespace testing
}  // namespace tarvo2d
