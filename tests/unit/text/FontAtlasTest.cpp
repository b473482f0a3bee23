// Fonts, glyph atlases and distance fields: atlas sharing by key, distance
// field padding and sign, frame overflow, FreeType bitmap copies and the
// band of rows uploaded after new glyphs.
#include "2d/FontAtlas.h"
#include "2d/FontFreeType.h"
#include "2d/LabelLayoutInfo.h"
#include "2d/TTFLabelAtlasCache.h"
#include "platform/Log.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GLStateCache.h"
#include "unit/gfx/GLRecorder.h"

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

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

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
    std::string text = GLRecorder::call(name, args...);
    text.back() = ',';
    return text;
}

class FontAtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        GLStateCache::invalidate();
        ScopedLogCapture quiet;
        renderer::DeviceGraphics::getInstance();
        rec.clear();
    }
    void TearDown() override {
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
    ASSERT_EQ(write(fd, "not a font at all", 17), 17);
    close(fd);
    LabelLayoutInfo info;
    ScopedLogCapture capture;
    EXPECT_EQ(TTFLabelAtlasCache::getInstance()->load(path, 20.0f, &info), nullptr);
    EXPECT_NE(capture.out().find(std::string("[error] failed to parse font ") + path),
              std::string::npos);
    EXPECT_EQ(TTFLabelAtlasCache::getInstance()->load("/no/such/font.ttf", 20.0f, &info), nullptr);
    EXPECT_EQ(TTFLabelAtlasCache::getInstance()->size(), 0u);
    unlink(path);
}

TEST_F(FontAtlasTest, HostileSizesAreClampedAndDistanceFieldSizesCapped) {
    LabelLayoutInfo info;
    info.outlineSize = 1.0f;
    auto huge = TTFLabelAtlasCache::getInstance()->load(kFont, 1e9f, &info);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->getFontSize(), TTFLabelAtlasCache::kMaxDistanceFieldFontSize);
    EXPECT_TRUE(huge->getFontAtlas()->getLetter(U'W', huge->getTTF()) != nullptr);
    LabelLayoutInfo plain;
    for (float size : {0.0f, -5.0f, std::nanf("")}) {
        auto tiny = TTFLabelAtlasCache::getInstance()->load(kFont, size, &plain);
        ASSERT_TRUE(tiny);
        EXPECT_EQ(tiny->getFontSize(), 1.0f);
    }
}

TEST(DistanceFieldTest, PaddingIsAFifthOfTheLargerSideAtLeastThree) {
    EXPECT_EQ(distanceFieldPadding(10, 20), 4);
    EXPECT_EQ(distanceFieldPadding(5, 5), 3);
    EXPECT_EQ(distanceFieldPadding(0, 0), 3);
    EXPECT_EQ(distanceFieldPadding(60, 31), 12);

    std::vector<uint8_t> field;
    std::vector<uint8_t> coverage(10 * 20, 255);
    ASSERT_TRUE(makeDistanceField(coverage.data(), 10, 20, 4, field));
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
    const int W = w + 2 * p;
    auto at = [&](int x, int y) { return static_cast<int>(field[(y + p) * W + x + p]); };
    EXPECT_GT(at(12, 12), 200);             // deep inside
    EXPECT_GT(at(6, 12), 128);              // inside near the edge
    EXPECT_NEAR(at(3, 12), 128, 12);        // on the anti-aliased edge
    EXPECT_LT(at(0, 12), 128);              // just outside
    EXPECT_EQ(field[0], 0);                 // the far corner of the padding
    // Monotonic from the centre to the outside along a row.
    for (int x = 12; x > -p; --x) EXPECT_GE(at(x, 12), at(x - 1, 12)) << x;
}

TEST(DistanceFieldTest, ExtentsOverTheCapAreRefused) {
    std::vector<uint8_t> coverage(600 * 2, 255), field;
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
    EXPECT_EQ(plain->pixels.size(), static_cast<size_t>(plain->width * plain->height));
    EXPECT_LT(plain->rect.y, 0.0f);  // above the baseline, y down
    EXPECT_GT(plain->xAdvance, plain->width);

    auto field = font.getGlyph(U'H', true);
    ASSERT_TRUE(field);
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
    EXPECT_EQ(space->width, 0);
    EXPECT_GT(space->xAdvance, 0);
    EXPECT_EQ(font.getKerning(U'A', U'V') < 0, !font.getHorizontalKerning(U"AV").empty());
}

TEST(FontFreeTypeTest, BitmapRowsAreCopiedWithTheirPitch) {
    // Three rows of 2 bytes, stored 4 bytes apart.
    const uint8_t down[] = {1, 2, 0xEE, 0xEE, 3, 4, 0xEE, 0xEE, 5, 6, 0xEE, 0xEE};
    std::vector<uint8_t> out;
    ASSERT_TRUE(copyBitmapRows(down, 3, 2, 4, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    // An upward flow: the bottom row first in memory.
    const uint8_t up[] = {5, 6, 0xEE, 3, 4, 0xEE, 1, 2, 0xEE};
    ASSERT_TRUE(copyBitmapRows(up, 3, 2, -3, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    // A pitch shorter than the row is refused and leaves the output alone.
    EXPECT_FALSE(copyBitmapRows(up, 3, 2, 1, out));
    EXPECT_EQ(out.size(), 6u);
    EXPECT_FALSE(copyBitmapRows(nullptr, 1, 1, 1, out));
    ASSERT_TRUE(copyBitmapRows(nullptr, 0, 0, 0, out));
    EXPECT_TRUE(out.empty());
}

TEST_F(FontAtlasTest, GlyphsFillRowsThenFramesAndOversizedOnesAreRefused) {
    FontAtlas atlas(GlyphPixelMode::A8, 64, 64, false);
    atlas.init();
    // Two 28 x 20 glyphs fill a row (2 + 28 + 2 + 28 + 2 = 62 <= 64).
    ASSERT_TRUE(atlas.addLetter(U'a', solidGlyph(28, 20)));
    ASSERT_TRUE(atlas.addLetter(U'b', solidGlyph(28, 20)));
    ASSERT_TRUE(atlas.addLetter(U'c', solidGlyph(28, 20)));  // second row at y = 24
    const FontLetterDefinition* c = atlas.getLetter(U'c', nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->frameIndex, 0);
    EXPECT_FLOAT_EQ(c->u, (2 - 0.5f) / 64);
    EXPECT_FLOAT_EQ(c->v, (24 - 0.5f) / 64);
    EXPECT_FLOAT_EQ(c->texWidth, 29.0f / 64);
    EXPECT_FLOAT_EQ(c->texHeight, 21.0f / 64);
    EXPECT_FLOAT_EQ(c->xAdvance, 29.0f);
    // The letter's pixels landed at its place, with a clear gap around it.
    const FontAtlasFrame* frame0 = atlas.getFrame(0);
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
        const char32_t letter = U'A' + size.first + size.second;
        GlyphBitmap empty = solidGlyph(size.first, size.second);
        ASSERT_TRUE(empty.pixels.empty());
        ASSERT_TRUE(atlas.addLetter(letter, empty)) << size.first << "x" << size.second;
        const FontLetterDefinition* def = atlas.getLetter(letter, nullptr);
        ASSERT_NE(def, nullptr);
        EXPECT_FLOAT_EQ(def->xAdvance, size.first + 1.0f);
    }
    const std::vector<uint8_t>& pixels = atlas.getFrame(0)->getPixels();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), static_cast<long>(pixels.size()));
    // A glyph after them lands whole.
    ASSERT_TRUE(atlas.addLetter(U'x', solidGlyph(3, 3)));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 255), 9);
}

TEST_F(FontAtlasTest, OnlyTheBandOfChangedRowsIsUploaded) {
    FontAtlas atlas(GlyphPixelMode::A8, 128, 64, false);
    atlas.init();
    FontAtlasFrame* frame = atlas.getFrame(0);
    ASSERT_NE(frame->getTexture(), nullptr);
    const auto created = rec.callsStartingWith("TexImage2D");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].rfind(callPrefix("TexImage2D", GL_TEXTURE_2D, 0, GL_ALPHA, 128, 64), 0),
              0u) << created[0];
    rec.clear();
    EXPECT_NE(frame->getTexture(), nullptr);
    EXPECT_TRUE(rec.callsStartingWith("TexSubImage2D").empty());  // nothing changed

    ASSERT_TRUE(atlas.addLetter(U'a', solidGlyph(10, 7)));
    ASSERT_TRUE(atlas.addLetter(U'b', solidGlyph(10, 12)));
    EXPECT_EQ(frame->getDirtyFlags(), FontAtlasFrame::kDirtyRows);
    frame->getTexture();
    auto subs = rec.callsStartingWith("TexSubImage2D");
    ASSERT_EQ(subs.size(), 1u);
    // Full width, rows 2..14 (the taller glyph).
    EXPECT_EQ(subs[0].rfind(callPrefix("TexSubImage2D", GL_TEXTURE_2D, 0, 0, 2, 128, 12,
                                             GL_ALPHA, GL_UNSIGNED_BYTE), 0), 0u) << subs[0];
    EXPECT_EQ(frame->getDirtyFlags(), 0);

    rec.clear();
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
