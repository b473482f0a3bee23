// Decoding of files made by an independent encoder (ImageMagick, see
// tests/fixtures/images/make_fixtures.sh): each format and pixel layout,
// with its pixels checked.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "ImageTestSupport.h"
#include "platform/FileUtils.h"
#include "platform/Log.h"

namespace tarvo2d {
namespace testing {
namespace {

[[maybe_unused]] ::testing::Environment* const s_environment =
    ::testing::AddGlobalTestEnvironment(new ImageTestEnvironment);

using PF = Image::PixelFormat;
using Format = Image::Format;

Bytes pattern(int channels) {
    return patternPixels(channels);
}

// Premultiplied pattern (colour x alpha / 255).
Bytes premultipliedPattern() {
    Bytes p = patternPixels(4);
    for (size_t i = 0; i < p.size(); i += 4) {
        for (int c = 0; c < 3; ++c) p[i + c] = static_cast<unsigned char>((p[i + c] * p[i + 3] + 127) / 255);
    }
    return p;
}

Bytes opaque(Bytes rgb) {
    Bytes out;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    }
    return out;
}

// 16x16 picture of four flat 8x8 quadrants.
Bytes quads(const std::vector<Bytes>& colours) {
    Bytes out;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const Bytes& c = colours[(y / 8) * 2 + (x / 8)];
            out.insert(out.end(), c.begin(), c.end());
        }
    }
    return out;
}

// Reverses the rows of a top-first buffer.
Bytes bottomFirst(const Bytes& topFirst, int width, int height) {
    const size_t row = topFirst.size() / static_cast<size_t>(height);
    (void)width;
    Bytes out;
    for (int y = height - 1; y >= 0; --y) {
        out.insert(out.end(), topFirst.begin() + static_cast<ptrdiff_t>(row * y),
                   topFirst.begin() + static_cast<ptrdiff_t>(row * (y + 1)));
    }
    return out;
}

// Pixels of 5-bit red, green, blue and 1-bit alpha as GL reads
// UNSIGNED_SHORT_5_5_5_1: one native (here little-endian) word each, red in
// bits 15-11, green 10-6, blue 5-1, alpha in bit 0.
struct Rgb5a1 {
    int r, g, b, a;
};
Bytes rgb5a1(std::initializer_list<Rgb5a1> pixels) {
    Bytes out;
    for (const Rgb5a1& p : pixels) {
        const unsigned word = unsigned(p.r) << 11 | unsigned(p.g) << 6 | unsigned(p.b) << 1 | unsigned(p.a);
        out.push_back(static_cast<unsigned char>(word & 0xFF));
        out.push_back(static_cast<unsigned char>(word >> 8));
    }
    return out;
}

// Grey and alpha pairs as RGBA.
Bytes greyAlpha(std::initializer_list<std::pair<int, int>> pixels) {
    Bytes out;
    for (const auto& [grey, alpha] : pixels) {
        const auto g = static_cast<unsigned char>(grey);
        out.insert(out.end(), {g, g, g, static_cast<unsigned char>(alpha)});
    }
    return out;
}

struct DecodeCase {
    const char* file;
    Format fileType;
    PF renderFormat;
    int width;
    int height;
    bool premultiplied;
    std::function<Bytes()> expected;  // the buffer as delivered
    int tolerance;                    // per channel
    bool decodes = true;              // false: refused, nothing delivered
};

const DecodeCase kDecodeCases[] = {
    {"rgba.png", Format::PNG, PF::RGBA8888, 4, 3, false, [] { return pattern(4); }, 0},
    {"rgb.png", Format::PNG, PF::RGB888, 4, 3, false, [] { return pattern(3); }, 0},
    {"rgb16.png", Format::PNG, PF::RGB888, 4, 3, false, [] { return pattern(3); }, 0},
    {"interlaced.png", Format::PNG, PF::RGBA8888, 4, 3, false, [] { return pattern(4); }, 0},
    {"palette.png", Format::PNG, PF::RGB888, 4, 3, false, [] { return pattern(3); }, 0},
    {"grey.png", Format::PNG, PF::I8, 4, 3, false,
     [] { return Bytes{0x10, 0x1d, 0x2a, 0x37, 0x42, 0x52, 0x62, 0x71, 0x74, 0x87, 0x99, 0xac}; }, 0},
    {"grey_alpha.png", Format::PNG, PF::AI88, 4, 3, false,
     [] {
         return Bytes{0x10, 0xff, 0x1d, 0xcd, 0x2a, 0x9b, 0x37, 0x69, 0x42, 0xeb, 0x52, 0xb9,
                      0x62, 0x87, 0x71, 0x55, 0x74, 0xd7, 0x87, 0xa5, 0x99, 0x73, 0xac, 0x41};
     },
     0},
    // Grey with a transparency chunk (level 70 transparent) becomes AI88.
    {"grey_trns.png", Format::PNG, PF::AI88, 4, 3, false,
     [] {
         return Bytes{10, 255, 70, 0, 130, 255, 190, 255, 70, 0, 70, 0,
                      250, 255, 0, 255, 1, 255, 2, 255, 3, 255, 70, 0};
     },
     0},
    {"quads.jpg", Format::JPG, PF::RGB888, 16, 16, false,
     [] { return quads({{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40}}); }, 4},
    {"quads_grey.jpg", Format::JPG, PF::I8, 16, 16, false,
     [] { return quads({{0x42}, {0x98}, {0x2a}, {0xcf}}); }, 2},
    // libtiff delivers RGBA with premultiplied colours.
    {"rgb.tif", Format::TIFF, PF::RGBA8888, 4, 3, true, [] { return opaque(pattern(3)); }, 0},
    {"rgba.tif", Format::TIFF, PF::RGBA8888, 4, 3, true, [] { return premultipliedPattern(); }, 1},
    {"rgba.webp", Format::WEBP, PF::RGBA8888, 4, 3, true, [] { return premultipliedPattern(); }, 2},
    {"rgb.webp", Format::WEBP, PF::RGB888, 4, 3, false, [] { return pattern(3); }, 0},
    // TGA rows come bottom first: rgba.tga is stored top first (descriptor
    // bit 0x20) and is reversed; rgb.tga and grey.tga hold the same rows
    // with the bit clear (bottom first) and are delivered as stored.
    {"rgba.tga", Format::TGA, PF::RGBA8888, 4, 3, false, [] { return bottomFirst(pattern(4), 4, 3); }, 0},
    {"rgba_rle.tga", Format::TGA, PF::RGBA8888, 4, 3, false, [] { return bottomFirst(pattern(4), 4, 3); }, 0},
    {"rgb.tga", Format::TGA, PF::RGB888, 4, 3, false, [] { return pattern(3); }, 0},
    {"grey.tga", Format::TGA, PF::I8, 4, 3, false,
     [] {
         return Bytes{0x11, 0x1e, 0x2a, 0x37, 0x43, 0x52, 0x62, 0x72, 0x75, 0x87, 0x9a, 0xad};
     },
     0},
    // 16-bit TGA (made byte by byte: 5-bit red, green, blue and the
    // attribute bit in a little-endian word) arrives in GL's 5-5-5-1 order.
    // The attribute bit is alpha where the descriptor declares an alpha bit;
    // rgb16.tga holds the same words and declares none: every pixel opaque.
    {"rgb16_alpha.tga", Format::TGA, PF::RGB5A1, 4, 2, false,
     [] {
         return rgb5a1({{0, 31, 14, 1}, {31, 0, 0, 0}, {1, 2, 3, 1}, {16, 8, 4, 0},
                        {31, 31, 31, 1}, {31, 31, 31, 1}, {10, 21, 5, 1}, {5, 10, 21, 0}});
     },
     0},
    {"rgb16.tga", Format::TGA, PF::RGB5A1, 4, 2, false,
     [] {
         return rgb5a1({{0, 31, 14, 1}, {31, 0, 0, 1}, {1, 2, 3, 1}, {16, 8, 4, 1},
                        {31, 31, 31, 1}, {31, 31, 31, 1}, {10, 21, 5, 1}, {5, 10, 21, 1}});
     },
     0},
    // The same pixels run-length coded (a run of two whites) and stored top
    // first: the rows come back reversed.
    {"rgb16_rle.tga", Format::TGA, PF::RGB5A1, 4, 2, false,
     [] {
         return rgb5a1({{31, 31, 31, 1}, {31, 31, 31, 1}, {10, 21, 5, 1}, {5, 10, 21, 0},
                        {0, 31, 14, 1}, {31, 0, 0, 0}, {1, 2, 3, 1}, {16, 8, 4, 0}});
     },
     0},
    // rgb.tga's pixels behind a 14-byte identification field ("made by a
    // tool", from the image comment), and behind a colour map of three
    // 15-bit entries that true-colour pixels do not use.
    {"rgb_id.tga", Format::TGA, PF::RGB888, 4, 3, false, [] { return pattern(3); }, 0},
    {"rgb_colormap.tga", Format::TGA, PF::RGB888, 4, 3, false, [] { return pattern(3); }, 0},
    // Grey with alpha. Unassociated alpha (grey, alpha as stored: 17 255,
    // 30 205, 42 155, 55 105, 67 235, 82 185, 98 135, 114 85, 117 215,
    // 135 165, 154 115, 173 65) is premultiplied as libtiff does it for RGB:
    // grey x alpha / 255, rounded.
    {"grey_alpha_unassociated.tif", Format::TIFF, PF::RGBA8888, 4, 3, true,
     [] {
         return greyAlpha({{17, 255}, {24, 205}, {26, 155}, {23, 105}, {62, 235}, {59, 185},
                           {52, 135}, {38, 85}, {99, 215}, {87, 165}, {69, 115}, {44, 65}});
     },
     0},
    // Associated alpha: the file's grey is premultiplied already (by
    // ImageMagick's rounding) and arrives as stored.
    {"grey_alpha_associated.tif", Format::TIFF, PF::RGBA8888, 4, 3, true,
     [] {
         return greyAlpha({{17, 255}, {24, 205}, {26, 155}, {23, 105}, {62, 235}, {60, 185},
                           {52, 135}, {38, 85}, {99, 215}, {88, 165}, {69, 115}, {44, 65}});
     },
     0},
    // JPEG: a progressive file (ten scans, refinements included); it and
    // quads.jpg without their end marker, every scan whole, still decode.
    {"quads_progressive.jpg", Format::JPG, PF::RGB888, 16, 16, false,
     [] { return quads({{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40}}); }, 4},
    {"quads_no_eoi.jpg", Format::JPG, PF::RGB888, 16, 16, false,
     [] { return quads({{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40}}); }, 4},
    {"quads_progressive_no_eoi.jpg", Format::JPG, PF::RGB888, 16, 16, false,
     [] { return quads({{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40}}); }, 4},
    // Cut in the middle of the first scan's data, baseline and progressive,
    // or after half of the progressive scans: refused, not filled with grey.
    {"quads_cut.jpg", Format::JPG, PF::NONE, 0, 0, false, nullptr, 0, false},
    {"quads_progressive_cut.jpg", Format::JPG, PF::NONE, 0, 0, false, nullptr, 0, false},
    {"quads_progressive_missing_scans.jpg", Format::JPG, PF::NONE, 0, 0, false, nullptr, 0, false},
};

void expectPixels(const Image& image, const Bytes& expected, int tolerance, const std::string& what) {
    ASSERT_EQ(static_cast<size_t>(image.getDataLen()), expected.size()) << what;
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const int d = std::abs(int(image.getData()[i]) - int(expected[i]));
        if (d > worst) {
            worst = d;
            worstAt = i;
        }
    }
    EXPECT_LE(worst, tolerance) << what << ": byte " << worstAt << " is " << int(image.getData()[worstAt])
                                << ", expected " << int(expected[worstAt]);
}

TEST(ImageDecode, FixturesDecodeToTheirPixels) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = readFixture(c.file);
        ASSERT_FALSE(bytes.empty());
        Image image;
        if (!c.decodes) {
            ScopedLogCapture quiet;
            EXPECT_FALSE(tarvo2d::decodeImage(image, bytes.data(), static_cast<ptrdiff_t>(bytes.size())));
            EXPECT_EQ(image.getFileType(), c.fileType);
            EXPECT_EQ(image.getData(), nullptr);
            EXPECT_EQ(image.getDataLen(), 0);
            continue;
        }
        const bool decoded = tarvo2d::decodeImage(image, bytes.data(), static_cast<ptrdiff_t>(bytes.size()));
        EXPECT_TRUE(decoded);
        if (!decoded) {
            continue;
        }
        EXPECT_EQ(image.getFileType(), c.fileType);
        EXPECT_EQ(image.getRenderFormat(), c.renderFormat);
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        EXPECT_EQ(image.hasPremultipliedAlpha(), c.premultiplied);
        EXPECT_FALSE(image.isCompressed());
        expectPixels(image, c.expected(), c.tolerance, c.file);
    }
}

TEST(ImageDecode, WrappedInGzipOrTheContainerKeepsTheInnerFormat) {
    const Bytes png = readFixture("rgba.png");
    for (const Bytes& wrapped : {makeGzip(png), makeQzz(png)}) {
        Image image;
        ASSERT_TRUE(tarvo2d::decodeImage(image, wrapped.data(), static_cast<ptrdiff_t>(wrapped.size())));
        EXPECT_EQ(image.getFileType(), Format::PNG);
        expectPixels(image, pattern(4), 0, "wrapped png");
    }
    // A container whose stream is damaged fails.
    Bytes broken = makeQzz(png);
    broken.resize(broken.size() - 10);
    Image image;
    ScopedLogCapture quiet;
    EXPECT_FALSE(tarvo2d::decodeImage(image, broken.data(), static_cast<ptrdiff_t>(broken.size())));
}

TEST(ImageDecode, DetectFormatByLeadingBytes) {
    struct Case {
        Bytes bytes;
        Format expected;
    };
    const Bytes sig = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes sigPlus = sig;
    sigPlus.push_back(0);
    Bytes pvr2(52, 0);
    memcpy(pvr2.data() + 44, "PVR!", 4);
    Bytes pvr3(52, 0);
    pvr3[0] = 'P'; pvr3[1] = 'V'; pvr3[2] = 'R'; pvr3[3] = 3;
    Bytes shortPvr3(pvr3.begin(), pvr3.begin() + 51);
    const Case cases[] = {
        {sig, Format::UNKNOWN},  // the length must exceed 8
        {sigPlus, Format::PNG},
        {{0xFF, 0xD8, 0, 0, 0}, Format::JPG},
        {{0xFF, 0xD8, 0, 0}, Format::UNKNOWN},
        {{'I', 'I', 0x2A, 0, 0}, Format::TIFF},
        {{'M', 'M', 0, 0x2A, 0}, Format::TIFF},
        {{'I', 'I', 0, 0x2A, 0}, Format::UNKNOWN},
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 0}, Format::WEBP},
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, Format::UNKNOWN},
        {pvr2, Format::PVR},
        {pvr3, Format::PVR},
        {shortPvr3, Format::UNKNOWN},
        {makePkm("PKM 10", 0, 8, 8, 8, 8, 0), Format::ETC},
        {makePkm("PKM 20", 1, 8, 8, 8, 8, 0), Format::ETC2},
        {makePkm("PKM 20", 2, 8, 8, 8, 8, 0), Format::UNKNOWN},
        {{'D', 'D', 'S'}, Format::DDS},
        {{'D', 'D'}, Format::UNKNOWN},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        EXPECT_EQ(Image::detectFormat(cases[i].bytes.data(), static_cast<ptrdiff_t>(cases[i].bytes.size())),
                  cases[i].expected)
            << "case " << i;
    }
}

TEST(ImageDecode, FilesAreReadThroughFileUtils) {
    ASSERT_NE(FileUtils::getInstance(), nullptr);
    const std::string path = std::string(TARVO_TEST_FIXTURES) + "/images/rgb.webp";
    Image image;
    ASSERT_TRUE(tarvo2d::loadImageFile(image, path));
    EXPECT_EQ(image.getFilePath(), path);
    EXPECT_EQ(image.getFileType(), Format::WEBP);
    expectPixels(image, pattern(3), 0, "file");

    Image missing;
    EXPECT_FALSE(tarvo2d::loadImageFile(missing, "no/such/image.png"));
    EXPECT_EQ(missing.getFilePath(), "no/such/image.png");
}

// Decoders share only read-only tables: several threads decoding at once get
// the same pixels as one.
TEST(ImageDecode, ConcurrentDecodesAgree) {
    std::vector<Bytes> files;
    for (const char* name : {"rgba.png", "quads.jpg", "rgba.tif", "rgba.webp", "rgba_rle.tga", "dxt1_mips.dds"}) {
        files.push_back(readFixture(name));
    }
    std::vector<Bytes> reference;
    for (const Bytes& f : files) {
        Image image;
        ASSERT_TRUE(tarvo2d::decodeImage(image, f.data(), static_cast<ptrdiff_t>(f.size())));
        reference.emplace_back(image.getData(), image.getData() + image.getDataLen());
    }
    const TextureCapabilities caps = tarvo2d::currentTextureCapabilities();
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                const size_t i = static_cast<size_t>(round + t) % files.size();
                Image image;
                if (!image.initWithImageData(files[i].data(), static_cast<ptrdiff_t>(files[i].size()), caps) ||
                    Bytes(image.getData(), image.getData() + image.getDataLen()) != reference[i]) {
                    ++mismatches[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(ImageDecode, DecodeLimitBoundsThePixelBuffer) {
    const uint64_t previous = Image::getDecodeLimit();
    const Bytes png = readFixture("rgba.png");  // 48 bytes of pixels
    ScopedLogCapture quiet;
    Image::setDecodeLimit(47);
    Image small;
    EXPECT_FALSE(tarvo2d::decodeImage(small, png.data(), static_cast<ptrdiff_t>(png.size())));
    Image::setDecodeLimit(48);
    Image exact;
    EXPECT_TRUE(tarvo2d::decodeImage(exact, png.data(), static_cast<ptrdiff_t>(png.size())));
    Image::setDecodeLimit(previous);
}

TEST(ImageDecode, EmptyInputFails) {
    Image image;
    const unsigned char byte = 0;
    EXPECT_FALSE(tarvo2d::decodeImage(image, nullptr, 10));
    EXPECT_FALSE(tarvo2d::decodeImage(image, &byte, 0));
    EXPECT_FALSE(tarvo2d::decodeImage(image, &byte, -1));
    EXPECT_EQ(image.getData(), nullptr);
}

TEST(ImageDecode, RawDataIsCopiedAsRGBA) {
    Bytes pixels = pattern(4);
    Image image;
    ASSERT_TRUE(image.initWithRawData(pixels.data(), static_cast<ptrdiff_t>(pixels.size()), 4, 3, 8, true));
    EXPECT_EQ(image.getRenderFormat(), PF::RGBA8888);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    EXPECT_EQ(image.getFileType(), Format::UNKNOWN);
    pixels[0] = 0;  // a copy, not a borrow
    expectPixels(image, pattern(4), 0, "raw");

    ScopedLogCapture quiet;
    struct Bad {
        ptrdiff_t length;
        int width;
        int height;
    };
    for (const Bad& bad : {Bad{48, 0, 3}, Bad{48, 4, 0}, Bad{48, -4, 3}, Bad{47, 4, 3}, Bad{-1, 4, 3}}) {
        Image other;
        EXPECT_FALSE(other.initWithRawData(pixels.data(), bad.length, bad.width, bad.height, 8))
            << bad.length << " " << bad.width << "x" << bad.height;
    }
}

TEST(ImageDecode, PixelFormatTable) {
    const Image::PixelFormatInfoMap& map = Image::getPixelFormatInfoMap();
    EXPECT_EQ(map.size(), 14u);
    EXPECT_EQ(Image::findPixelFormatInfo(PF::PVRTC4), nullptr);
    EXPECT_EQ(Image::findPixelFormatInfo(PF::ETC), nullptr);
    EXPECT_EQ(Image::findPixelFormatInfo(PF::NONE), nullptr);
    EXPECT_EQ(map.size(), 14u);  // lookups never insert
    const auto* a8 = Image::findPixelFormatInfo(PF::A8);
    ASSERT_NE(a8, nullptr);
    EXPECT_EQ(a8->bpp, 8);
    EXPECT_FALSE(a8->alpha);
    const auto* dxt5 = Image::findPixelFormatInfo(PF::S3TC_DXT5);
    ASSERT_NE(dxt5, nullptr);
    EXPECT_TRUE(dxt5->compressed);
    EXPECT_FALSE(dxt5->alpha);
    EXPECT_EQ(dxt5->format, 0xFFFFFFFFu);
    // An image without a row answers zeros.
    Image empty;
    EXPECT_EQ(empty.getBitPerPixel(), 0);
    EXPECT_FALSE(empty.hasAlpha());
    EXPECT_FALSE(empty.isCompressed());
}

}  // namespace
}  // namespace testing
}  // namespace tarvo2d
