// Malformed and truncated input for every reader: each case fails cleanly
// (no pixels kept, nothing read or written out of bounds; the sanitizer
// build checks the latter), and a bounded mutation loop per reader.
#include <cstring>
#include <random>

#include "ImageTestSupport.h"
#include "base/TGAlib.h"
#include "platform/Log.h"

namespace tarvo2d {
namespace testing {
namespace {

using Format = Image::Format;

// Checks what a successful decode promises: pixels present and every mipmap
// level inside them.
void expectConsistent(const Image& image) {
    ASSERT_NE(image.getData(), nullptr);
    ASSERT_GT(image.getDataLen(), 0);
    EXPECT_GT(image.getWidth(), 0);
    EXPECT_GT(image.getHeight(), 0);
    ASSERT_LE(image.getNumberOfMipmaps(), Image::kMaxMipmaps);
    for (int i = 0; i < image.getNumberOfMipmaps(); ++i) {
        const Image::MipmapInfo& m = image.getMipmaps()[i];
        ASSERT_GE(m.offset, 0);
        ASSERT_GE(m.len, 0);
        ASSERT_LE(static_cast<ptrdiff_t>(m.offset) + m.len, image.getDataLen());
        ASSERT_EQ(m.address, image.getData() + m.offset);
    }
    if (!image.isCompressed() && image.getRenderFormat() != Image::PixelFormat::NONE &&
        image.getNumberOfMipmaps() == 0) {
        // Plain pixels cover the whole picture.
        const uint64_t needed =
            uint64_t(image.getWidth()) * uint64_t(image.getHeight()) * uint64_t(image.getBitPerPixel()) / 8;
        EXPECT_GE(uint64_t(image.getDataLen()), needed);
    }
    // Touch every byte so the sanitizer sees any overrun of the buffer.
    unsigned sum = 0;
    for (ptrdiff_t i = 0; i < image.getDataLen(); ++i) sum += image.getData()[i];
    (void)sum;
}

struct Sample {
    const char* name;
    Bytes bytes;
    // A prefix may still decode when the cut bytes hold nothing the pixels
    // need (TIFF tag values after the directory, the padding of a tiny last
    // PVR level); it must then give the same pixels as the whole file.
    bool prefixMayDecode = false;
    // The file ends with an end marker of this many bytes after the last
    // pixel data (JPEG's EOI): a prefix that lacks only (part of) it must
    // decode, to the same pixels.
    size_t endMarker = 0;
};

// One well-formed sample per reader.
std::vector<Sample> samples() {
    std::vector<Sample> out = {
        {"png", readFixture("rgba.png")},
        {"png-palette", readFixture("palette.png")},
        {"jpg", readFixture("quads.jpg"), false, 2},
        {"jpg-progressive", readFixture("quads_progressive.jpg"), false, 2},
        {"tif", readFixture("rgba.tif"), true},
        {"webp", readFixture("rgba.webp")},
        {"tga", readFixture("rgba.tga")},
        {"tga-rle", readFixture("rgba_rle.tga")},
        {"dds", readFixture("dxt1_mips.dds")},
        {"pvr2", makePvrV2(4, 4, 0x12, 84)},
        {"pvr3", makePvrV3(4, 2, pvr3Format("rgb", 8, 8, 8, 0), 2, 2, 8, 36), true},
        {"etc2", makePkm("PKM 20", 3, 8, 8, 8, 8, 64)},
    };
    out.push_back({"qzz-png", makeQzz(out[0].bytes), false});
    out.push_back({"gzip-png", makeGzip(out[0].bytes), false});
    return out;
}

class MalformedImage : public ::testing::Test {
protected:
    void SetUp() override {
        _previousLimit = Image::getDecodeLimit();
        // Mutated sizes must not make the loop allocate and fill gigabytes.
        Image::setDecodeLimit(uint64_t(16) << 20);
    }
    void TearDown() override { Image::setDecodeLimit(_previousLimit); }
    uint64_t _previousLimit = 0;
    ScopedLogCapture _quiet;
};

TEST_F(MalformedImage, TruncationsFailOrKeepThePixels) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        ASSERT_FALSE(s.bytes.empty());
        Image whole;
        ASSERT_TRUE(tarvo2d::decodeImage(whole, s.bytes.data(), static_cast<ptrdiff_t>(s.bytes.size())));
        int decodedPrefixes = 0;
        for (size_t cut = 0; cut < s.bytes.size(); ++cut) {
            // A private copy of exactly `cut` bytes, so any overread shows.
            Bytes prefix(s.bytes.begin(), s.bytes.begin() + static_cast<ptrdiff_t>(cut));
            Image image;
            const bool ok = tarvo2d::decodeImage(image, prefix.data(), static_cast<ptrdiff_t>(prefix.size()));
            const bool lacksOnlyTheEndMarker = cut + s.endMarker >= s.bytes.size();
            EXPECT_TRUE(ok || !lacksOnlyTheEndMarker)
                << "a prefix of " << cut << " of " << s.bytes.size() << " bytes, only the end marker cut, failed";
            if (ok) {
                ++decodedPrefixes;
                expectConsistent(image);
                EXPECT_TRUE(s.prefixMayDecode || lacksOnlyTheEndMarker)
                    << "a prefix of " << cut << " of " << s.bytes.size() << " bytes decoded";
                EXPECT_EQ(image.getWidth(), whole.getWidth());
                EXPECT_EQ(image.getHeight(), whole.getHeight());
                EXPECT_EQ(image.getRenderFormat(), whole.getRenderFormat());
                const ptrdiff_t n = std::min(image.getDataLen(), whole.getDataLen());
                EXPECT_EQ(memcmp(image.getData(), whole.getData(), static_cast<size_t>(n)), 0) << "cut " << cut;
            } else {
                EXPECT_EQ(image.getData(), nullptr) << "cut " << cut;
            }
        }
        // Far from all: the pixel data itself can never be cut.
        EXPECT_LT(decodedPrefixes, static_cast<int>(s.bytes.size() / 2));
    }
}

// Hand-made headers that must be refused, per format.
TEST_F(MalformedImage, MalformedHeadersFail) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    auto patched = [](Bytes b, size_t at, std::initializer_list<unsigned char> with) {
        if (b.size() < at + with.size()) b.resize(at + with.size());
        std::copy(with.begin(), with.end(), b.begin() + static_cast<ptrdiff_t>(at));
        return b;
    };
    const Bytes png = readFixture("rgba.png");
    // IHDR width at 16, height at 20, bit depth 24, colour type 25.
    cases.push_back({"png width 0", patched(png, 16, {0, 0, 0, 0})});
    cases.push_back({"png width 2^31", patched(png, 16, {0x80, 0, 0, 0})});
    cases.push_back({"png huge size", patched(png, 16, {0, 0x0F, 0xFF, 0xFF, 0, 0x0F, 0xFF, 0xFF})});
    cases.push_back({"png bad colour type", patched(png, 25, {5})});
    cases.push_back({"png bad depth", patched(png, 24, {7})});
    cases.push_back({"png bad signature", patched(png, 1, {'X'})});
    const Bytes jpg = readFixture("quads.jpg");
    cases.push_back({"jpg only SOI", Bytes{0xFF, 0xD8, 0xFF, 0xD9, 0}});
    cases.push_back({"jpg garbage after SOI", Bytes{0xFF, 0xD8, 1, 2, 3, 4, 5, 6, 7, 8}});
    {
        // Frame header with height 0 (SOF0 payload: length, precision, height).
        Bytes b = jpg;
        for (size_t i = 0; i + 7 < b.size(); ++i) {
            if (b[i] == 0xFF && b[i + 1] == 0xC0) {
                b[i + 5] = 0;
                b[i + 6] = 0;
                break;
            }
        }
        cases.push_back({"jpg height 0", b});
    }
    const Bytes tif = readFixture("rgba.tif");
    cases.push_back({"tif bad first IFD offset", patched(tif, 4, {0xFF, 0xFF, 0xFF, 0x7F})});
    cases.push_back({"tif IFD offset 0", patched(tif, 4, {0, 0, 0, 0})});
    // Directory intact, pixels unreadable: the strip lies past the end, or
    // is cut short. The pixel read fails, and so does the decode.
    auto withTag = [](Bytes b, uint16_t tag, uint32_t value) {
        const uint32_t ifd = uint32_t(b[4]) | (uint32_t(b[5]) << 8) | (uint32_t(b[6]) << 16) | (uint32_t(b[7]) << 24);
        const unsigned count = b[ifd] | (b[ifd + 1] << 8);
        for (unsigned i = 0; i < count; ++i) {
            const size_t at = ifd + 2 + 12 * i;
            if ((b[at] | (b[at + 1] << 8)) == tag) putLE32(b, at + 8, value);
        }
        return b;
    };
    cases.push_back({"tif strip past the end", withTag(tif, 273, 0x7FFFFFF0u)});
    cases.push_back({"tif strip cut short", withTag(tif, 279, 5)});
    cases.push_back({"tif plain strip past the end", withTag(readFixture("rgb.tif"), 273, 290)});
    cases.push_back({"tif header only", Bytes{'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0}});
    const Bytes webp = readFixture("rgba.webp");
    cases.push_back({"webp RIFF size lies", patched(webp, 4, {0xFF, 0xFF, 0xFF, 0x0F})});
    cases.push_back({"webp bad chunk", patched(webp, 12, {'X', 'X', 'X', 'X'})});
    cases.push_back({"webp header only", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P', 0}});
    cases.push_back({"pvr2 width 2^31", [] {
                         Bytes b = makePvrV2(4, 4, 0x12, 64);
                         putLE32(b, 8, 0x80000000u);
                         return b;
                     }()});
    cases.push_back({"pvr2 data length 2^32-1", makePvrV2(4, 4, 0x12, 64, 0xFFFFFFFF)});
    cases.push_back({"pvr3 metadata 2^32-1", [] {
                         Bytes b = makePvrV3(2, 2, pvr3Format("a", 8, 0, 0, 0), 1, 0, 0, 4);
                         putLE32(b, 48, 0xFFFFFFFFu);
                         return b;
                     }()});
    cases.push_back({"pvr3 huge size", makePvrV3(0xFFFF, 0xFFFF, pvr3Format("rgba", 8, 8, 8, 8), 1, 0, 0, 16)});
    cases.push_back({"pvr3 mipmaps 2^32-1", makePvrV3(2, 2, pvr3Format("a", 8, 0, 0, 0), 0xFFFFFFFF, 0, 0, 4)});
    cases.push_back({"pkm etc2 65535 square, no data", makePkm("PKM 20", 1, 65535, 65535, 65535, 65535, 8)});
    cases.push_back({"dds huge size", makeDds(65535, 65535, 1, "DXT5", 16)});
    cases.push_back({"dds mipmaps 2^32-1", makeDds(4, 4, 0xFFFFFFFF, "DXT1", 8)});
    cases.push_back({"dds cut header", Bytes{'D', 'D', 'S', ' ', 124, 0, 0, 0}});
    cases.push_back({"tga huge run-length", makeTga(10, 65535, 65535, 32, 0, {0xFF, 1, 2, 3, 4})});
    cases.push_back({"tga huge plain", makeTga(2, 65535, 65535, 32, 0, {1, 2, 3, 4})});
    cases.push_back({"unknown bytes", Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}});
    cases.push_back({"qzz bad length", patched(makeQzz(png), 12, {0xFF, 0xFF, 0xFF, 0xFF})});
    cases.push_back({"gzip cut", [&] {
                         Bytes g = makeGzip(png);
                         g.resize(g.size() / 2);
                         return g;
                     }()});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes copy = c.bytes;
        Image image;
        EXPECT_FALSE(image.initWithImageData(copy.data(), static_cast<ptrdiff_t>(copy.size()), desktopCaps()));
        EXPECT_EQ(image.getData(), nullptr);
    }
}

// A TIFF that opens but whose pixels cannot be read answers false.
TEST_F(MalformedImage, TiffPixelReadFailureAnswersFalse) {
    Bytes tif = readFixture("rgba.tif");
    const uint32_t ifd = uint32_t(tif[4]) | (uint32_t(tif[5]) << 8);
    const unsigned count = tif[ifd] | (tif[ifd + 1] << 8);
    for (unsigned i = 0; i < count; ++i) {
        const size_t at = ifd + 2 + 12 * i;
        if ((tif[at] | (tif[at + 1] << 8)) == 273) putLE32(tif, at + 8, 0x7FFFFFF0u);  // StripOffsets
    }
    _quiet.clear();
    Image image;
    EXPECT_FALSE(tarvo2d::decodeImage(image, tif.data(), static_cast<ptrdiff_t>(tif.size())));
    EXPECT_EQ(image.getData(), nullptr);
    EXPECT_NE(_quiet.out().find("Image: TIFF pixels could not be read"), std::string::npos) << _quiet.out();
}

// Decoding a failed file leaves no log-free silence: one line says why.
TEST_F(MalformedImage, FailuresAreLogged) {
    const Bytes png = readFixture("rgba.png");
    Bytes cut(png.begin(), png.begin() + 60);
    Image image;
    _quiet.clear();
    EXPECT_FALSE(tarvo2d::decodeImage(image, cut.data(), static_cast<ptrdiff_t>(cut.size())));
    EXPECT_NE(_quiet.out().find("Image: PNG decoding failed"), std::string::npos) << _quiet.out();
}

// Bounded mutation loop: random byte changes, insertions and cuts of each
// sample; whatever decodes must be consistent, the rest must fail cleanly.
TEST_F(MalformedImage, MutationLoop) {
    std::mt19937 rng(20261213);
    constexpr int kRoundsPerSample = 1000;
    int decoded = 0;
    int failed = 0;
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        for (int round = 0; round < kRoundsPerSample; ++round) {
            Bytes b = s.bytes;
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits && !b.empty(); ++e) {
                const size_t at = rng() % b.size();
                switch (rng() % 6) {
                    case 0: b[at] = static_cast<unsigned char>(rng()); break;
                    case 1: b[at] ^= static_cast<unsigned char>(1u << (rng() % 8)); break;
                    case 2: b[at] = (rng() & 1) ? 0xFF : 0x00; break;
                    case 3: b.insert(b.begin() + static_cast<ptrdiff_t>(at), static_cast<unsigned char>(rng())); break;
                    case 4: b.erase(b.begin() + static_cast<ptrdiff_t>(at)); break;
                    default: b.resize(at); break;
                }
            }
            // Header bytes matter most: mutate one of the first 64 too.
            if (!b.empty()) b[rng() % std::min<size_t>(b.size(), 64)] ^= static_cast<unsigned char>(rng());
            Image image;
            TextureCapabilities caps = desktopCaps();
            caps.supportsBGRA8888 = (round & 1) != 0;
            caps.supportsNPOT = (round & 2) != 0;
            if (image.initWithImageData(b.data(), static_cast<ptrdiff_t>(b.size()), caps)) {
                expectConsistent(image);
                ++decoded;
            } else {
                ++failed;
            }
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    // Both outcomes occur, so the loop exercises the decoders past the header
    // checks as well as the failure paths.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(failed, 0);
}

// A PVR v3 mipmap count of 0 still has its base level: 64 x 64 RGBA8888
// needs 16384 bytes, not the 4 the file carries.
TEST_F(MalformedImage, PvrV3MipmapCountZeroMustHoldItsBaseLevel) {
    Bytes tiny = makePvrV3(64, 64, pvr3Format("rgba", 8, 8, 8, 8), 0, 0, 0, 4);
    Image image;
    _quiet.clear();
    EXPECT_FALSE(image.initWithImageData(tiny.data(), static_cast<ptrdiff_t>(tiny.size()), desktopCaps()));
    EXPECT_EQ(image.getData(), nullptr);
    EXPECT_NE(_quiet.out().find("PVR mipmap level 0 is larger than the data"), std::string::npos) << _quiet.out();
    Bytes whole = makePvrV3(64, 64, pvr3Format("rgba", 8, 8, 8, 8), 0, 0, 0, 64 * 64 * 4);
    Image loaded;
    ASSERT_TRUE(loaded.initWithImageData(whole.data(), static_cast<ptrdiff_t>(whole.size()), desktopCaps()));
    EXPECT_EQ(loaded.getNumberOfMipmaps(), 1);
    EXPECT_EQ(loaded.getWidth(), 64);
}

}  // namespace
}  // namespace testing
}  // namespace tarvo2d
