// Fonts, glyph atlases and distance fields: atlas sharing by key, distance
// field padding and sign, frame overflow, FreeType bitmap copies and
// coverage of every grey depth, glyphs of a font of bitmap strikes only, and
// the band of rows uploaded after new glyphs.
#include "2d/FontAtlas.h"
#include "2d/FontFreeType.h"
#include "2d/LabelLayoutInfo.h"
#include "2d/TTFLabelAtlasCache.h"
#include "platform/Log.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GLStateCache.h"
#include "support/PixelFont.h"
#include "unit/gfx/GLRecorder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tarvo2d {
namespace {

using renderer::testing::GLRecorder;

// A system path to DejaVu Sans; the tests that load it need that font installed.
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Builds an A8 glyph of w x h pixels, each set to value. Its rect starts 1 to the right and h
// above the baseline (y points down), and it advances w + 1, so a 28 x 20 glyph gives an xAdvance
// of 29. A zero side gives no pixels at all.
GlyphBitmap solidGlyph(int w, int h, uint8_t value = 255) {
    GlyphBitmap g;
    g.width = w;
    g.height = h;
    g.pixelMode = GlyphPixelMode::A8;
    g.pixels.assign(static_cast<size_t>(w) * h, value);
    g.rect = {1.0f, -static_cast<float>(h), static_cast<float>(w), static_cast<float>(h)};
    g.xAdvance = w + 1;
    return g;
}

// The recorded call's text begins with these arguments.
template <typename... Args>
std::string callPrefix(const char* name, Args... args) {
    // The recorded text ends in ')'; turning that into ',' makes a prefix that matches any
    // recorded call whose first arguments are these, whatever follows.
    std::string text = GLRecorder::call(name, args...);
    text.back() = ',';
    return text;
}

class FontAtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No GL state cached by an earlier test carries over into this one.
        GLStateCache::invalidate();
        // The capture keeps device creation from printing log lines.
        ScopedLogCapture quiet;
        renderer::DeviceGraphics::getInstance();
        // Calls made while the device was created are dropped, so each test sees only its own GL
        // calls.
        rec.clear();
    }
    void TearDown() override {
        // All atlases are purged and the device is destroyed, so the next test starts with an
        // empty cache and a new device.
        TTFLabelAtlasCache::getInstance()->purge(true);
        renderer::DeviceGraphics::destroy();
        GLStateCache::invalidate();
    }
    GLRecorder rec;
};

TEST_F(FontAtlasTest, AtlasesAreSharedByIntegerSizeFlagAndPath) {
    LabelLayoutInfo plain;
    LabelLayoutInfo bold;
    bold.bold = true;
    LabelLayoutInfo outlined;
    outlined.outlineSize = 2.0f;
    TTFLabelAtlasCache* cache = TTFLabelAtlasCache::getInstance();
    // Sizes 24.2 and 24.9 share an atlas, so the key uses the truncated integer size: makeKey
    // below turns 24.9 into "s:24". Size 25 gets a different atlas.
    auto a = cache->load(kFont, 24.2f, &plain);
    auto b = cache->load(kFont, 24.9f, &plain);
    auto c = cache->load(kFont, 24.5f, &bold);
    auto d = cache->load(kFont, 24.0f, &outlined);
    auto e = cache->load(kFont, 25.0f, &plain);
    ASSERT_TRUE(a && b && c && d && e);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    EXPECT_EQ(c.get(), d.get());  // bold and outline both take the distance-field atlas
    EXPECT_NE(a.get(), e.get());
    EXPECT_FALSE(a->getFontAtlas()->isDistanceField());
    EXPECT_TRUE(c->getFontAtlas()->isDistanceField());
    EXPECT_EQ(TTFLabelAtlasCache::makeKey("/f.ttf", 24.9f, false), "s:24/sdf:0/p:/f.ttf");

    // Held weakly: once no layout holds it, the next load makes a new one.
    TTFLabelAtlas* old = e.get();
    // The cache does not keep e alive. Once it is released, the same load builds a new atlas,
    // which starts with a single frame.
    e.reset();
    auto again = cache->load(kFont, 25.0f, &plain);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getFontAtlas()->getFrameCount(), 1);
    (void)old;
}

TEST_F(FontAtlasTest, UnreadableFontsGiveNoAtlasAndALogLine) {
    char path[] = "/tmp/tarvo-font-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // A file of plain text: it exists but cannot be parsed as a font.
    ASSERT_EQ(write(fd, "not a font at all", 17), 17);
    close(fd);
    LabelLayoutInfo info;
    ScopedLogCapture capture;
    EXPECT_EQ(TTFLabelAtlasCache::getInstance()->load(path, 20.0f, &info), nullptr);
    // The log line names the path that failed to parse.
    EXPECT_NE(capture.out().find(std::string("[error] failed to parse font ") + path),
              std::string::npos);
    EXPECT_EQ(TTFLabelAtlasCache::getInstance()->load("/no/such/font.ttf", 20.0f, &info), nullptr);
    // Neither the unparsable file nor the missing path leaves an entry in the cache.
    EXPECT_EQ(TTFLabelAtlasCache::getInstance()->size(), 0u);
    unlink(path);
}

TEST_F(FontAtlasTest, HostileSizesAreClampedAndDistanceFieldSizesCapped) {
    LabelLayoutInfo info;
    info.outlineSize = 1.0f;
    // The outline makes this a distance-field atlas, so 1e9 is capped at
    // kMaxDistanceFieldFontSize, and a glyph can still be rendered at that size.
    auto huge = TTFLabelAtlasCache::getInstance()->load(kFont, 1e9f, &info);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->getFontSize(), TTFLabelAtlasCache::kMaxDistanceFieldFontSize);
    EXPECT_TRUE(huge->getFontAtlas()->getLetter(U'W', huge->getTTF()) != nullptr);
    LabelLayoutInfo plain;
    // Zero, negative and NaN sizes all become 1.
    for (float size : {0.0f, -5.0f, std::nanf("")}) {
        auto tiny = TTFLabelAtlasCache::getInstance()->load(kFont, size, &plain);
        ASSERT_TRUE(tiny);
        EXPECT_EQ(tiny->getFontSize(), 1.0f);
    }
}

TEST(DistanceFieldTest, PaddingIsAFifthOfTheLargerSideAtLeastThree) {
    // The padding is the larger side divided by 5, but never below 3: 20 / 5 = 4, 5 / 5 = 1 which
    // is raised to 3, 0 gives 3, and 60 / 5 = 12.
    EXPECT_EQ(distanceFieldPadding(10, 20), 4);
    EXPECT_EQ(distanceFieldPadding(5, 5), 3);
    EXPECT_EQ(distanceFieldPadding(0, 0), 3);
    EXPECT_EQ(distanceFieldPadding(60, 31), 12);

    std::vector<uint8_t> field;
    std::vector<uint8_t> coverage(10 * 20, 255);
    ASSERT_TRUE(makeDistanceField(coverage.data(), 10, 20, 4, field));
    // The field adds the padding on all four sides: (10 + 2*4) x (20 + 2*4) = 18 x 28.
    EXPECT_EQ(field.size(), 18u * 28u);
}

TEST(DistanceFieldTest, InsideIsAbove128AndFarOutsideTendsToZero) {
    const int w = 24, h = 24, p = distanceFieldPadding(w, h);
    std::vector<uint8_t> coverage(w * h, 0);
    // A filled square of 16 x 16 with anti-aliased edges of half coverage.
    for (int y = 4; y < 20; ++y)
        for (int x = 4; x < 20; ++x) coverage[y * w + x] = 255;
    for (int i = 4; i < 20; ++i) {
        coverage[3 * w + i] = coverage[20 * w + i] = 128;
        coverage[i * w + 3] = coverage[i * w + 20] = 128;
    }
    std::vector<uint8_t> field;
    ASSERT_TRUE(makeDistanceField(coverage.data(), w, h, p, field));
    // W is the row length of the padded field; at() shifts glyph coordinates by p on both axes, so
    // negative x reaches into the left padding.
    const int W = w + 2 * p;
    auto at = [&](int x, int y) { return static_cast<int>(field[(y + p) * W + x + p]); };
    EXPECT_GT(at(12, 12), 200);             // deep inside
    EXPECT_GT(at(6, 12), 128);              // inside near the edge
    EXPECT_NEAR(at(3, 12), 128, 12);        // on the anti-aliased edge
    EXPECT_LT(at(0, 12), 128);              // just outside
    // Index 0 is the top-left corner of the padding, the point farthest from the square.
    EXPECT_EQ(field[0], 0);                 // the far corner of the padding
    // Monotonic from the centre to the outside along a row.
    for (int x = 12; x > -p; --x) EXPECT_GE(at(x, 12), at(x - 1, 12)) << x;
}

TEST(DistanceFieldTest, ExtentsOverTheCapAreRefused) {
    std::vector<uint8_t> coverage(600 * 2, 255), field;
    // A 600-pixel side is over the cap, and a negative padding is refused too; on refusal the
    // field is left empty.
    EXPECT_FALSE(makeDistanceField(coverage.data(), 600, 2, 3, field));
    EXPECT_FALSE(makeDistanceField(coverage.data(), 2, 2, -1, field));
    EXPECT_TRUE(field.empty());
}

TEST(FontFreeTypeTest, GlyphsPlainAndAsDistanceFields) {
    FontFreeType font(kFont, 32.0f, nullptr);
    ASSERT_TRUE(font.loadFont());
    EXPECT_GT(font.getLineHeight(), 32.0f);
    auto plain = font.getGlyph(U'H', false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pixelMode, GlyphPixelMode::A8);
    EXPECT_EQ(plain->padding, 0);
    EXPECT_GT(plain->width, 10);
    EXPECT_GT(plain->height, 20);
    // A plain glyph has no padding and exactly width * height coverage bytes.
    EXPECT_EQ(plain->pixels.size(), static_cast<size_t>(plain->width * plain->height));
    EXPECT_LT(plain->rect.y, 0.0f);  // above the baseline, y down
    EXPECT_GT(plain->xAdvance, plain->width);

    auto field = font.getGlyph(U'H', true);
    ASSERT_TRUE(field);
    // The distance field's padding is derived from the plain glyph's size, and the field is that
    // much larger on each side.
    const int p = distanceFieldPadding(plain->width, plain->height);
    EXPECT_EQ(field->padding, p);
    EXPECT_EQ(field->width, plain->width + 2 * p);
    EXPECT_EQ(field->height, plain->height + 2 * p);
    EXPECT_EQ(field->rect.width, static_cast<float>(field->width));
    // The H's left stem is covered: above 128 there; the padding corner is outside.
    const int stemX = p + 2, midY = p + plain->height / 2;
    EXPECT_GT(field->pixels[midY * field->width + stemX], 128);
    EXPECT_LT(field->pixels[0], 64);

    auto space = font.getGlyph(U' ', false);
    ASSERT_TRUE(space);
    // A space has no pixels but still advances the pen.
    EXPECT_EQ(space->width, 0);
    EXPECT_GT(space->xAdvance, 0);
    // getKerning and getHorizontalKerning must agree: a negative A-V kerning exactly when the pair
    // list for "AV" is non-empty.
    EXPECT_EQ(font.getKerning(U'A', U'V') < 0, !font.getHorizontalKerning(U"AV").empty());
}

TEST(FontFreeTypeTest, BitmapRowsAreCopiedWithTheirPitch) {
    // Three rows of 2 bytes, stored 4 bytes apart.
    const uint8_t down[] = {1, 2, 0xEE, 0xEE, 3, 4, 0xEE, 0xEE, 5, 6, 0xEE, 0xEE};
    std::vector<uint8_t> out;
    // Arguments are source, rows, width and pitch. A pitch of 4 skips the two padding bytes after
    // each 2-byte row.
    ASSERT_TRUE(copyBitmapRows(down, 3, 2, 4, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    // An upward flow: the bottom row first in memory.
    const uint8_t up[] = {5, 6, 0xEE, 3, 4, 0xEE, 1, 2, 0xEE};
    // With a negative pitch, rows are read from the end of memory first, so the output is still
    // top row first.
    ASSERT_TRUE(copyBitmapRows(up, 3, 2, -3, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    // A pitch shorter than the row is refused and leaves the output alone.
    EXPECT_FALSE(copyBitmapRows(up, 3, 2, 1, out));
    EXPECT_EQ(out.size(), 6u);
    // A null source with pixels to copy is refused, while a 0 x 0 bitmap with a null source
    // succeeds and empties the output.
    EXPECT_FALSE(copyBitmapRows(nullptr, 1, 1, 1, out));
    ASSERT_TRUE(copyBitmapRows(nullptr, 0, 0, 0, out));
    EXPECT_TRUE(out.empty());
}

TEST(FontFreeTypeTest, GlyphCoverageOfEveryGreyDepth) {
    // FreeType bitmaps as its rasteriser, embedded strikes and emboldening
    // leave them: rows |pitch| bytes apart (negative: the bottom row first),
    // padded; the first pixel of a byte in its high bits.
    const uint8_t mono[] = {0xA0, 0xFF, 0xEE, 0xEE, 0x01, 0x00, 0xEE, 0xEE};  // 9 wide, pitch 4
    const uint8_t monoUp[] = {0x01, 0x00, 0xA0, 0xFF};                       // the same, bottom first
    const uint8_t gray2[] = {0x1B, 0xE4};                                    // 3 wide: 0 1 2 (3), 3 2 1 (0)
    const uint8_t gray4[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const uint8_t gray4Odd[] = {0xF7, 0xAA};                                 // 3 wide: F 7 A (A)
    const uint8_t gray[] = {0x00, 0x37, 0xFF, 0xEE};                         // 3 wide, pitch 4
    const uint8_t fourLevels[] = {0, 1, 2, 3, 9};                            // emboldened 2-bit
    const uint8_t sixteenLevels[] = {0, 1, 8, 15};                           // emboldened 4-bit
    struct Case {
        const char* name;
        unsigned char mode;
        unsigned short levels;  // num_grays
        unsigned rows, width;
        int pitch;
        const uint8_t* buffer;
        std::vector<uint8_t> coverage;
    } cases[] = {
        {"1 bit, padded rows", FT_PIXEL_MODE_MONO, 2, 2, 9, 4, mono,
         {255, 0, 255, 0, 0, 0, 0, 0, 255, /**/ 0, 0, 0, 0, 0, 0, 0, 255, 0}},
        {"1 bit, upward flow", FT_PIXEL_MODE_MONO, 2, 2, 9, -2, monoUp,
         {255, 0, 255, 0, 0, 0, 0, 0, 255, /**/ 0, 0, 0, 0, 0, 0, 0, 255, 0}},
        {"2 bits", FT_PIXEL_MODE_GRAY2, 4, 2, 3, 1, gray2, {0, 85, 170, /**/ 255, 170, 85}},
        {"4 bits, every level", FT_PIXEL_MODE_GRAY4, 16, 1, 16, 8, gray4,
         {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
        {"4 bits, odd width", FT_PIXEL_MODE_GRAY4, 16, 1, 3, 2, gray4Odd, {255, 119, 170}},
        {"8 bits", FT_PIXEL_MODE_GRAY, 256, 1, 3, 4, gray, {0, 0x37, 0xFF}},
        {"8 bits holding 4 levels", FT_PIXEL_MODE_GRAY, 4, 1, 5, 5, fourLevels, {0, 85, 170, 255, 255}},
        {"8 bits holding 16 levels", FT_PIXEL_MODE_GRAY, 16, 1, 4, 4, sixteenLevels, {0, 17, 136, 255}},
        {"no pixels", FT_PIXEL_MODE_MONO, 2, 0, 0, 0, nullptr, {}},
    };
    for (const Case& c : cases) {
        FT_Bitmap bitmap{};
        bitmap.rows = c.rows;
        bitmap.width = c.width;
        bitmap.pitch = c.pitch;
        bitmap.buffer = const_cast<uint8_t*>(c.buffer);
        bitmap.num_grays = c.levels;
        bitmap.pixel_mode = c.mode;
        // The output starts non-empty, so each case checks that it is replaced and not appended
        // to.
        std::vector<uint8_t> out{1, 2, 3};
        ASSERT_TRUE(glyphCoverage(bitmap, out)) << c.name;
        EXPECT_EQ(out, c.coverage) << c.name;
    }

    // Not coverage, or rows shorter than the width says: refused, the output untouched.
    const uint8_t any[16] = {};
    struct Refused {
        const char* name;
        unsigned char mode;
        unsigned width;
        int pitch;
        const uint8_t* buffer;
    } refused[] = {
        {"colour", FT_PIXEL_MODE_BGRA, 2, 8, any},
        {"LCD", FT_PIXEL_MODE_LCD, 3, 3, any},
        {"vertical LCD", FT_PIXEL_MODE_LCD_V, 1, 1, any},
        {"no mode", FT_PIXEL_MODE_NONE, 1, 1, any},
        {"unknown", 77, 1, 1, any},
        {"1 bit, 9 wide in 1 byte", FT_PIXEL_MODE_MONO, 9, 1, any},
        {"2 bits, 5 wide in 1 byte", FT_PIXEL_MODE_GRAY2, 5, -1, any},
        {"4 bits, 3 wide in 1 byte", FT_PIXEL_MODE_GRAY4, 3, 1, any},
        {"8 bits, 3 wide in 2 bytes", FT_PIXEL_MODE_GRAY, 3, 2, any},
        {"no buffer", FT_PIXEL_MODE_GRAY, 1, 1, nullptr},
    };
    for (const Refused& c : refused) {
        FT_Bitmap bitmap{};
        bitmap.rows = 2;
        bitmap.width = c.width;
        bitmap.pitch = c.pitch;
        bitmap.buffer = const_cast<uint8_t*>(c.buffer);
        bitmap.num_grays = 256;
        bitmap.pixel_mode = c.mode;
        std::vector<uint8_t> out{1, 2, 3};
        EXPECT_FALSE(glyphCoverage(bitmap, out)) << c.name;
        EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3})) << c.name;
    }
}

// PixelTest.otb: strikes at 16, 20 and 24 px of 1, 2 and 4 bits a pixel, no
// outlines. Each glyph, put back at its bearing in its 8 x 16 cell, is its
// picture, each level scaled to 0-255.
TEST(FontFreeTypeTest, BitmapStrikeGlyphsAreCoverageAtTheirBearings) {
    const std::vector<pixelfont::Strike> strikes = pixelfont::readStrikes();
    // The font holds three strikes: 16, 20 and 24 px.
    ASSERT_EQ(strikes.size(), 3u);
    for (const pixelfont::Strike& strike : strikes) {
        FontFreeType font(pixelfont::fontPath(), static_cast<float>(strike.ppem), nullptr);
        ASSERT_TRUE(font.loadFont()) << strike.ppem;
        // The line height equals the cell height at every strike.
        EXPECT_EQ(font.getLineHeight(), static_cast<float>(pixelfont::kCellHeight));
        for (const auto& [letter, rows] : strike.glyphs) {
            const std::string name = std::to_string(strike.ppem) + " px " + letter;
            auto glyph = font.getGlyph(static_cast<char32_t>(letter), false);
            ASSERT_TRUE(glyph) << name;
            EXPECT_EQ(glyph->pixelMode, GlyphPixelMode::A8) << name;
            EXPECT_EQ(glyph->xAdvance, pixelfont::kAdvance) << name;
            ASSERT_GT(glyph->width, 0) << name;
            ASSERT_GT(glyph->height, 0) << name;
            ASSERT_EQ(glyph->pixels.size(), static_cast<size_t>(glyph->width * glyph->height)) << name;
            std::vector<int> cell(pixelfont::kCellWidth * pixelfont::kCellHeight, 0), expected = cell;
            for (int y = 0; y < glyph->height; ++y) {
                for (int x = 0; x < glyph->width; ++x) {
                    // rect.y is the glyph's top relative to the baseline (negative above it), so
                    // adding kAscent gives the row in the cell counted from the top.
                    const int cx = static_cast<int>(glyph->rect.x) + x;
                    const int cy = pixelfont::kAscent + static_cast<int>(glyph->rect.y) + y;
                    ASSERT_TRUE(cx >= 0 && cy >= 0 && cx < pixelfont::kCellWidth && cy < pixelfont::kCellHeight)
                        << name << ": pixel " << x << "," << y << " outside the cell";
                    cell[cy * pixelfont::kCellWidth + cx] = glyph->pixels[y * glyph->width + x];
                }
            }
            for (int y = 0; y < pixelfont::kCellHeight; ++y) {
                for (int x = 0; x < pixelfont::kCellWidth; ++x) {
                    expected[y * pixelfont::kCellWidth + x] = pixelfont::coverage(rows[y][x], strike.bits);
                }
            }
            // The pictures are compared first so a failure shows the glyph's shape; the next check
            // compares the exact levels.
            EXPECT_EQ(pixelfont::picture(cell, pixelfont::kCellWidth, pixelfont::kCellHeight),
                      pixelfont::picture(expected, pixelfont::kCellWidth, pixelfont::kCellHeight)) << name;
            EXPECT_EQ(cell, expected) << name << ": every level";
            // Bold and outlined labels take the glyph's distance field.
            auto field = font.getGlyph(static_cast<char32_t>(letter), true);
            ASSERT_TRUE(field) << name;
            EXPECT_EQ(field->pixelMode, GlyphPixelMode::A8) << name;
            // The distance field adds its padding on both sides of the strike glyph too.
            EXPECT_EQ(field->width, glyph->width + 2 * field->padding) << name;
        }
    }
}

TEST_F(FontAtlasTest, GlyphsFillRowsThenFramesAndOversizedOnesAreRefused) {
    // A 64 x 64 A8 atlas with no distance field; glyphs are placed with a 2-pixel gap around each.
    FontAtlas atlas(GlyphPixelMode::A8, 64, 64, false);
    atlas.init();
    // Two 28 x 20 glyphs fill a row (2 + 28 + 2 + 28 + 2 = 62 <= 64).
    ASSERT_TRUE(atlas.addLetter(U'a', solidGlyph(28, 20)));
    ASSERT_TRUE(atlas.addLetter(U'b', solidGlyph(28, 20)));
    // The second row starts at y = 2 + 20 + 2 = 24.
    ASSERT_TRUE(atlas.addLetter(U'c', solidGlyph(28, 20)));  // second row at y = 24
    const FontLetterDefinition* c = atlas.getLetter(U'c', nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->frameIndex, 0);
    // Texture coordinates reach half a texel beyond the glyph on each side: u starts at (2 - 0.5)
    // / 64, and the width of 28 becomes 29 / 64.
    EXPECT_FLOAT_EQ(c->u, (2 - 0.5f) / 64);
    EXPECT_FLOAT_EQ(c->v, (24 - 0.5f) / 64);
    EXPECT_FLOAT_EQ(c->texWidth, 29.0f / 64);
    EXPECT_FLOAT_EQ(c->texHeight, 21.0f / 64);
    EXPECT_FLOAT_EQ(c->xAdvance, 29.0f);
    // The letter's pixels landed at its place, with a clear gap around it.
    const FontAtlasFrame* frame0 = atlas.getFrame(0);
    // Pixel (2, 24) is the glyph's first; row 23 above it and column 30 to its right (2 + 28) stay
    // clear.
    EXPECT_EQ(frame0->getPixels()[24 * 64 + 2], 255);
    EXPECT_EQ(frame0->getPixels()[23 * 64 + 2], 0);
    EXPECT_EQ(frame0->getPixels()[24 * 64 + 30], 0);

    // 2 + 20 + 2 + 20 + 2 = 46; a third row of 20 needs y 46..68: no room.
    ASSERT_TRUE(atlas.addLetter(U'd', solidGlyph(28, 20)));
    ASSERT_TRUE(atlas.addLetter(U'e', solidGlyph(28, 20)));
    EXPECT_EQ(atlas.getLetter(U'e', nullptr)->frameIndex, 1);
    EXPECT_EQ(atlas.getFrameCount(), 2);
    EXPECT_NE(atlas.getFrame(1), frame0);
    EXPECT_EQ(atlas.getFrame(0), frame0);
    // Indices outside 0..frameCount-1 give null.
    EXPECT_EQ(atlas.getFrame(2), nullptr);
    EXPECT_EQ(atlas.getFrame(-1), nullptr);

    // Too big for an empty frame: refused, no frame wasted.
    EXPECT_FALSE(atlas.addLetter(U'f', solidGlyph(63, 10)));
    EXPECT_EQ(atlas.getLetter(U'f', nullptr), nullptr);
    EXPECT_EQ(atlas.getFrameCount(), 2);
    // Letters already present are kept as they are.
    EXPECT_TRUE(atlas.addLetter(U'a', solidGlyph(5, 5)));
    EXPECT_FLOAT_EQ(atlas.getLetter(U'a', nullptr)->texWidth, 29.0f / 64);
    // Fewer bytes than the size says: refused.
    GlyphBitmap shortGlyph = solidGlyph(4, 4);
    shortGlyph.pixels.resize(3);
    EXPECT_FALSE(atlas.addLetter(U'g', shortGlyph));
}

TEST_F(FontAtlasTest, GlyphsWithoutPixelsTakeTheirPlaceAndCopyNothing) {
    // A damaged font can give a glyph of no width and some height (or the
    // reverse): no pixel block at all.
    FontAtlas atlas(GlyphPixelMode::A8, 64, 64, false);
    atlas.init();
    for (auto size : {std::pair<int, int>{0, 12}, {7, 0}, {0, 0}}) {
        // Each size gets its own letter: 'M', 'H' and 'A'.
        const char32_t letter = U'A' + size.first + size.second;
        GlyphBitmap empty = solidGlyph(size.first, size.second);
        ASSERT_TRUE(empty.pixels.empty());
        ASSERT_TRUE(atlas.addLetter(letter, empty)) << size.first << "x" << size.second;
        const FontLetterDefinition* def = atlas.getLetter(letter, nullptr);
        ASSERT_NE(def, nullptr);
        // The advance still comes from the glyph, w + 1.
        EXPECT_FLOAT_EQ(def->xAdvance, size.first + 1.0f);
    }
    const std::vector<uint8_t>& pixels = atlas.getFrame(0)->getPixels();
    // No pixel was written by the three empty glyphs.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), static_cast<long>(pixels.size()));
    // A glyph after them lands whole.
    ASSERT_TRUE(atlas.addLetter(U'x', solidGlyph(3, 3)));
    // pixels refers to frame 0's buffer, so the 3 x 3 glyph's nine bytes of 255 show up in it.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 255), 9);
}

TEST_F(FontAtlasTest, OnlyTheBandOfChangedRowsIsUploaded) {
    FontAtlas atlas(GlyphPixelMode::A8, 128, 64, false);
    atlas.init();
    FontAtlasFrame* frame = atlas.getFrame(0);
    ASSERT_NE(frame->getTexture(), nullptr);
    const auto created = rec.callsStartingWith("TexImage2D");
    ASSERT_EQ(created.size(), 1u);
    // Creating the frame uploads the whole 128 x 64 alpha texture once.
    EXPECT_EQ(created[0].rfind(callPrefix("TexImage2D", GL_TEXTURE_2D, 0, GL_ALPHA, 128, 64), 0),
              0u) << created[0];
    rec.clear();
    EXPECT_NE(frame->getTexture(), nullptr);
    // Asking again with nothing changed uploads nothing.
    EXPECT_TRUE(rec.callsStartingWith("TexSubImage2D").empty());  // nothing changed

    ASSERT_TRUE(atlas.addLetter(U'a', solidGlyph(10, 7)));
    ASSERT_TRUE(atlas.addLetter(U'b', solidGlyph(10, 12)));
    // The two glyphs mark only the rows they touched as dirty.
    EXPECT_EQ(frame->getDirtyFlags(), FontAtlasFrame::kDirtyRows);
    frame->getTexture();
    auto subs = rec.callsStartingWith("TexSubImage2D");
    ASSERT_EQ(subs.size(), 1u);
    // Full width, rows 2..14 (the taller glyph).
    EXPECT_EQ(subs[0].rfind(callPrefix("TexSubImage2D", GL_TEXTURE_2D, 0, 0, 2, 128, 12,
                                             GL_ALPHA, GL_UNSIGNED_BYTE), 0), 0u) << subs[0];
    // The upload clears the dirty flags.
    EXPECT_EQ(frame->getDirtyFlags(), 0);

    rec.clear();
    // 2 + 10 + 2 + 10 + 2 = 26, and 120 more does not fit in 128, so 'c' starts a new row at y = 2
    // + 12 + 2 = 16, and only its 5 rows are uploaded.
    ASSERT_TRUE(atlas.addLetter(U'c', solidGlyph(120, 5)));  // a new row at y = 16
    frame->getTexture();
    subs = rec.callsStartingWith("TexSubImage2D");
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].rfind(callPrefix("TexSubImage2D", GL_TEXTURE_2D, 0, 0, 16, 128, 5,
                                             GL_ALPHA, GL_UNSIGNED_BYTE), 0), 0u) << subs[0];
}

TEST_F(FontAtlasTest, LettersComeFromTheFontOnAMiss) {
    LabelLayoutInfo info;
    auto atlas = TTFLabelAtlasCache::getInstance()->load(kFont, 20.0f, &info);
    ASSERT_TRUE(atlas);
    FontAtlas* fa = atlas->getFontAtlas();
    // The letter is not in the atlas until prepareLetters renders it from the font.
    EXPECT_EQ(fa->getLetter(U'Q', nullptr), nullptr);
    EXPECT_TRUE(fa->prepareLetters(U"Quick brown", atlas->getTTF()));
    const FontLetterDefinition* q = fa->getLetter(U'Q', nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->valid);
    EXPECT_GT(q->rect.width, 5.0f);
    EXPECT_GT(q->xAdvance, 5.0f);
}

}  // namespace
}  // namespace tarvo2d
