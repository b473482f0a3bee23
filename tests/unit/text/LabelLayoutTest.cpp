// Label layout by rule on DejaVu Sans: rows from CR and LF, wrapping by
// overflow mode, alignment and anchors, overflow none / clamp / shrink /
// resize height, row bounds below the baseline, italic shear, underline.
#include "2d/LabelLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

namespace tarvo2d {
namespace {

// Every layout in these tests is built from this font file, and the row and quad counts they check
// come from its glyphs; a path that cannot be opened makes init return false, as
// ScaleAndHostileRecords checks.
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Placed {
    // Bounds start inverted so that the first kept quad sets all four; with no kept quad they stay
    // inverted and quads stays 0.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    int quads = 0;
};

// The union of the drawn (kept) quads with their rows' offsets.
Placed placed(const LabelLayout& layout) {
    Placed p;
    // Ignored rows and dropped quads are skipped, so the union covers only what is drawn; each
    // quad's rect is relative to its row and is moved by the row's offsets.
    for (const LabelRow& r : layout.getRows()) {
        if (r.ignored) continue;
        for (const LabelQuad& q : r.quads) {
            if (q.dropped) continue;
            p.minX = std::min(p.minX, q.rect.x + r.offsetX);
            p.maxX = std::max(p.maxX, q.rect.x + r.offsetX + q.rect.width);
            p.minY = std::min(p.minY, q.rect.y + r.offsetY);
            p.maxY = std::max(p.maxY, q.rect.y + r.offsetY + q.rect.height);
            ++p.quads;
        }
    }
    return p;
}

// A 100 by 60 box anchored at its centre, so it spans x -50..50 and y -30..30, with rows 24 units
// apart; each test changes only the fields it is about.
LabelLayoutInfo baseInfo() {
    LabelLayoutInfo info;
    info.lineHeight = 24.0f;
    info.width = 100.0f;
    info.height = 60.0f;
    info.anchorX = 0.5f;
    info.anchorY = 0.5f;
    info.shadowBlur = -1;
    return info;
}

class LabelLayoutTest : public ::testing::Test {
protected:
    // The atlas cache is shared, so it is purged after each test to keep one test's atlases out of
    // the next; within a test the sharing is what lets AnyNonZeroFlagByteActsAsOne compare atlas
    // pointers.
    void TearDown() override { TTFLabelAtlasCache::getInstance()->purge(true); }
};

TEST_F(LabelLayoutTest, CarriageReturnResetsXAndLineFeedStartsARow) {
    LabelLayoutInfo info = baseInfo();
    LabelLayout layout;
    // CR followed by LF gives two rows of one quad each, so the CR adds neither a row nor a quad
    // of its own.
    ASSERT_TRUE(layout.init(kFont, "a\r\nb", 20.0f, 0.0f, &info));
    ASSERT_EQ(layout.getRows().size(), 2u);
    EXPECT_EQ(layout.getRows()[0].quads.size(), 1u);
    EXPECT_EQ(layout.getRows()[1].quads.size(), 1u);
    // A lone CR keeps one row of three quads and only moves the pen back, so 'c' lands left of
    // 'b'.
    ASSERT_TRUE(layout.init(kFont, "ab\rc", 20.0f, 0.0f, &info));
    ASSERT_EQ(layout.getRows().size(), 1u);
    const auto& q = layout.getRows()[0].quads;
    ASSERT_EQ(q.size(), 3u);
    EXPECT_LT(q[2].rect.x, q[1].rect.x);  // c starts over at the row's left
    // Empty rows count: "\n\nx" is three rows.
    ASSERT_TRUE(layout.init(kFont, "\n\nx", 20.0f, 0.0f, &info));
    EXPECT_EQ(layout.getRows().size(), 3u);
}

TEST_F(LabelLayoutTest, WrappingFollowsTheOverflowMode) {
    const std::string text = "the quick brown fox jumps over the lazy dog";
    struct Case {
        int8_t overflow;
        bool wrap;
        bool wraps;
    } cases[] = {
        {LabelLayout::kResizeHeight, false, true}, {LabelLayout::kResizeHeight, true, true},
        {LabelLayout::kClamp, true, true},         {LabelLayout::kClamp, false, false},
        {LabelLayout::kShrink, true, false},       {LabelLayout::kNone, true, false},
    };
    // The table says: resize-height wraps even with wrap off, clamp wraps only with wrap on, and
    // shrink and none never wrap.
    for (const Case& c : cases) {
        LabelLayoutInfo info = baseInfo();
        info.overflow = c.overflow;
        info.wrap = c.wrap;
        // The tall box keeps the height from shaping the result, so the row count shows wrapping
        // alone.
        info.height = 1000.0f;
        LabelLayout layout;
        ASSERT_TRUE(layout.init(kFont, text, 20.0f, 0.0f, &info));
        EXPECT_EQ(layout.getRows().size() > 1, c.wraps) << int(c.overflow) << c.wrap;
        if (c.wraps) {
            // Every wrapped row fits the 100-unit box width.
            for (const LabelRow& r : layout.getRows()) EXPECT_LE(r.width(), 100.0f);
        }
    }
    // A box of 100.9 wraps like one of 100.
    LabelLayoutInfo a = baseInfo(), b = baseInfo();
    a.overflow = b.overflow = LabelLayout::kResizeHeight;
    b.width = 100.9f;
    LabelLayout la, lb;
    ASSERT_TRUE(la.init(kFont, text, 20.0f, 0.0f, &a));
    ASSERT_TRUE(lb.init(kFont, text, 20.0f, 0.0f, &b));
    // Equal row counts and equal quads per row mean the breaks fall at the same places for both
    // widths.
    ASSERT_EQ(la.getRows().size(), lb.getRows().size());
    for (size_t i = 0; i < la.getRows().size(); ++i) {
        EXPECT_EQ(la.getRows()[i].quads.size(), lb.getRows()[i].quads.size());
    }
}

TEST_F(LabelLayoutTest, AlignmentPlacesTheTextInTheBox) {
    struct Case {
        int8_t halign, valign;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {0, 2}, {2, 0}};
    for (const Case& c : cases) {
        LabelLayoutInfo info = baseInfo();
        info.overflow = LabelLayout::kClamp;
        info.width = 200.0f;
        info.height = 100.0f;
        info.anchorX = 0.25f;
        info.anchorY = 0.75f;
        info.halign = c.halign;
        info.valign = c.valign;
        LabelLayout layout;
        ASSERT_TRUE(layout.init(kFont, "Hi there", 20.0f, 0.0f, &info));
        const Placed p = placed(layout);
        // A 200 by 100 box with anchor (0.25, 0.75) has its left edge at -50 and its bottom at
        // -75.
        const float left = -200.0f * 0.25f, bottom = -100.0f * 0.75f;
        // halign 0 puts the left edge at -50, 1 the centre at -50 + 100 = 50, and 2 the right edge
        // at 150.
        if (c.halign == 0) {
            EXPECT_NEAR(p.minX, left, 0.01f);
        }
        if (c.halign == 1) {
            EXPECT_NEAR((p.minX + p.maxX) / 2, left + 100.0f, 0.01f);
        }
        if (c.halign == 2) {
            EXPECT_NEAR(p.maxX, left + 200.0f, 0.01f);
        }
        // valign 0 puts the text's top at -75 + 100 = 25, 1 its centre at -25, and 2 its bottom at
        // -75.
        if (c.valign == 0) {
            EXPECT_NEAR(p.maxY, bottom + 100.0f, 0.01f);
        }
        if (c.valign == 1) {
            EXPECT_NEAR((p.minY + p.maxY) / 2, bottom + 50.0f, 0.01f);
        }
        if (c.valign == 2) {
            EXPECT_NEAR(p.minY, bottom, 0.01f);
        }
    }
}

TEST_F(LabelLayoutTest, OverflowNoneSizesTheNodeAndCentresOnTheBoxHeight) {
    LabelLayoutInfo info = baseInfo();
    info.overflow = LabelLayout::kNone;
    info.valign = 1;
    info.height = 300.0f;
    info.anchorY = 0.0f;
    LabelLayout layout;
    float width = -1, height = -1;
    // The callback receives the content size that init computes; both values start at -1, so a
    // missed call fails.
    layout.setContentSizeCallback([&](float w, float h) {
        width = w;
        height = h;
    });
    ASSERT_TRUE(layout.init(kFont, "wide row here\nx", 20.0f, 0.0f, &info));
    EXPECT_FLOAT_EQ(width, layout.getMaxRowWidth());
    // Two rows, 24 units apart, give 48.
    EXPECT_FLOAT_EQ(height, 2 * 24.0f);
    EXPECT_FLOAT_EQ(width, layout.getRows()[0].width());
    const Placed p = placed(layout);
    // anchorY 0 puts the box bottom at 0, so centring gives 150, half of 300, and not half the 48
    // units of text.
    EXPECT_NEAR((p.minY + p.maxY) / 2, 0.5f * 300.0f, 0.01f);  // the box's height, not the text's

    info.overflow = LabelLayout::kResizeHeight;
    // With resize-height the reported width is the box's 100, not the row width; the same callback
    // variables take the new size.
    ASSERT_TRUE(layout.init(kFont, "wide row here\nx", 20.0f, 0.0f, &info));
    EXPECT_FLOAT_EQ(width, 100.0f);
}

TEST_F(LabelLayoutTest, ClampCutsQuadsAndTheirTextureInProportion) {
    LabelLayoutInfo info = baseInfo();
    info.overflow = LabelLayout::kClamp;
    info.width = 50.0f;
    // With anchor 0 the box spans x 0..50 and y 0..30.
    info.height = 30.0f;
    info.anchorX = 0.0f;
    info.anchorY = 0.0f;
    LabelLayout layout;
    ASSERT_TRUE(layout.init(kFont, "MMMMMMMM\nsecond\nthird\nfourth", 20.0f, 0.0f, &info));
    int dropped = 0, cut = 0, ignored = 0;
    for (const LabelRow& r : layout.getRows()) {
        if (r.ignored) {
            ++ignored;
            continue;
        }
        // Clamp moves the row offset into the quads, so kept rows report offsetX 0.
        EXPECT_EQ(r.offsetX, 0.0f);  // folded into the quads
        for (const LabelQuad& q : r.quads) {
            if (q.dropped) {
                ++dropped;
                continue;
            }
            EXPECT_GE(q.rect.x, -1e-3f);
            EXPECT_LE(q.rect.x + q.rect.width, 50.0f + 1e-3f);
            EXPECT_GE(q.rect.y, -1e-3f);
            EXPECT_LE(q.rect.y + q.rect.height, 30.0f + 1e-3f);
            // A kept quad whose right edge meets the box edge counts as cut.
            if (q.rect.x + q.rect.width >= 50.0f - 1e-3f) ++cut;
        }
    }
    EXPECT_GT(dropped, 0);
    EXPECT_GT(cut, 0);
    // Cut quads keep their texture-to-quad ratio in both directions.
    LabelLayoutInfo whole = info;
    // The same record without clamping gives each quad uncut, at the same index, to compare
    // against.
    whole.overflow = LabelLayout::kNone;
    LabelLayout reference;
    ASSERT_TRUE(reference.init(kFont, "MMMMMMMM\nsecond\nthird\nfourth", 20.0f, 0.0f, &whole));
    const auto& clipped = layout.getRows()[0].quads;
    const auto& full = reference.getRows()[0].quads;
    ASSERT_EQ(clipped.size(), full.size());
    int checked = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        if (clipped[i].dropped) continue;
        // Texture size divided by quad size stays the same, so a cut quad samples its glyph at the
        // scale of the whole one.
        EXPECT_NEAR(clipped[i].texRect.width / clipped[i].rect.width,
                    full[i].texRect.width / full[i].rect.width, 1e-3f);
        EXPECT_NEAR(clipped[i].texRect.height / clipped[i].rect.height,
                    full[i].texRect.height / full[i].rect.height, 1e-3f);
        // Only cut at the right: the texture's top and bottom stay.
        EXPECT_FLOAT_EQ(clipped[i].texRect.y, full[i].texRect.y);
        EXPECT_FLOAT_EQ(clipped[i].texRect.height, full[i].texRect.height);
        ++checked;
    }
    EXPECT_GT(checked, 0);
    // The second row crosses the box's bottom: cut quads keep their
    // texture's top (v grows downward) and lose the bottom part.
    const auto& cutRow = layout.getRows()[1].quads;
    const auto& fullRow = reference.getRows()[1].quads;
    int bottomCut = 0;
    for (size_t i = 0; i < fullRow.size(); ++i) {
        if (cutRow[i].dropped || cutRow[i].rect.height >= fullRow[i].rect.height - 1e-3f) continue;
        EXPECT_FLOAT_EQ(cutRow[i].texRect.y, fullRow[i].texRect.y);
        EXPECT_LT(cutRow[i].texRect.height, fullRow[i].texRect.height);
        // The cut row's quads now start at the box bottom, y = 0.
        EXPECT_NEAR(cutRow[i].rect.y, 0.0f, 1e-3f);
        ++bottomCut;
    }
    EXPECT_GT(bottomCut, 0);
    // Rows lying wholly outside the 30-unit height are marked ignored and not cut.
    EXPECT_GT(ignored, 0);
}

TEST_F(LabelLayoutTest, ShrinkFitsTheBoxAndNeverDividesByEmptyBounds) {
    LabelLayoutInfo info = baseInfo();
    info.overflow = LabelLayout::kShrink;
    info.wrap = true;
    LabelLayout layout;
    ASSERT_TRUE(layout.init(kFont, "a rather long line of text that will not fit", 20.0f, 0.0f, &info));
    // Wrap is on, yet shrink keeps one row and scales it down.
    EXPECT_EQ(layout.getRows().size(), 1u);  // shrink never wraps
    const float s = layout.getShrinkScale();
    EXPECT_LT(s, 1.0f);
    const Placed p = placed(layout);
    // The placed bounds are unscaled, so they are multiplied by the scale before being compared
    // with the box.
    EXPECT_LE((p.maxX - p.minX) * s, 100.0f + 0.01f);
    // The box top is 30 and its left edge -50; both are met after scaling.
    EXPECT_NEAR(p.maxY * s, 30.0f, 0.01f);   // top-aligned in the box, after scaling
    EXPECT_NEAR(p.minX * s, -50.0f, 0.01f);  // left-aligned
    // These texts have no glyph bounds; the scale stays 1 and the offsets stay finite, with no
    // division by an empty width.
    for (const char* text : {"", "\n\n", " ", "\r"}) {
        ASSERT_TRUE(layout.init(kFont, text, 20.0f, 0.0f, &info)) << text;
        EXPECT_EQ(layout.getShrinkScale(), 1.0f);
        for (const LabelRow& r : layout.getRows()) {
            EXPECT_TRUE(std::isfinite(r.offsetX) && std::isfinite(r.offsetY));
        }
    }
    // A zero-sized box must still leave finite offsets.
    info.width = 0.0f;
    info.height = 0.0f;
    ASSERT_TRUE(layout.init(kFont, "xyz", 20.0f, 0.0f, &info));
    for (const LabelRow& r : layout.getRows()) EXPECT_TRUE(std::isfinite(r.offsetX));
}

TEST_F(LabelLayoutTest, RowBoundsBelowTheBaselineAreKept) {
    // A row of commas and underscores lies wholly below y = 0: its top must be
    // its own, not a tiny positive number left from the initial bounds.
    LabelLayoutInfo info = baseInfo();
    LabelLayout layout;
    ASSERT_TRUE(layout.init(kFont, "__", 20.0f, 0.0f, &info));
    const LabelRow& r = layout.getRows()[0];
    ASSERT_FALSE(r.empty());
    float top = -FLT_MAX;
    // Top of the row's quads, checked to be below 0 and equal to the row's maxY.
    for (const LabelQuad& q : r.quads) top = std::max(top, q.rect.y + q.rect.height);
    EXPECT_LT(top, 0.0f);
    EXPECT_FLOAT_EQ(r.maxY, top);
}

TEST_F(LabelLayoutTest, ScaleAndHostileRecords) {
    LabelLayoutInfo info = baseInfo();
    LabelLayout layout;
    ASSERT_TRUE(layout.init(kFont, "abc", 10.0f, 40.0f, &info));
    // Drawn at 10 from an atlas built at 40 gives 10 / 40 = 0.25.
    EXPECT_FLOAT_EQ(layout.getScale(), 0.25f);  // built at 40, drawn at 10
    EXPECT_EQ(layout.getAtlas()->getFontSize(), 40.0f);
    // NaN line height, infinite anchor, negative width, an overflow value that names no mode and a
    // negative halign; init still succeeds and every offset stays finite.
    info.lineHeight = std::nanf("");
    info.anchorX = INFINITY;
    info.width = -5.0f;
    info.overflow = 77;
    info.halign = -3;
    ASSERT_TRUE(layout.init(kFont, "abc\ndef", 10.0f, 0.0f, &info));
    for (const LabelRow& r : layout.getRows()) EXPECT_TRUE(std::isfinite(r.offsetX));
    // A font that cannot be opened makes init fail and leaves no rows from the earlier layout.
    EXPECT_FALSE(layout.init("/no/such.ttf", "abc", 10.0f, 0.0f, &info));
    EXPECT_TRUE(layout.getRows().empty());
    // Ill-formed UTF-8 still lays out (as replacement characters).
    info = baseInfo();
    ASSERT_TRUE(layout.init(kFont, std::string("\xff\xfe", 2), 20.0f, 0.0f, &info));
    // Two bytes that are not UTF-8 give two quads.
    EXPECT_EQ(layout.getRows()[0].quads.size(), 2u);
}

TEST_F(LabelLayoutTest, UnderlineSpansEachRow) {
    LabelLayoutInfo info = baseInfo();
    info.underline = true;
    LabelLayout layout;
    ASSERT_TRUE(layout.init(kFont, "ab\nlonger row", 20.0f, 0.0f, &info));
    for (const LabelRow& r : layout.getRows()) {
        const size_t n = r.quads.size();
        // The last three quads of each row are the underline's left, middle and right pieces.
        ASSERT_GE(n, 3u);
        const LabelQuad& a = r.quads[n - 3];
        const LabelQuad& b = r.quads[n - 2];
        const LabelQuad& c = r.quads[n - 1];
        // The underline runs from the row's minX to its maxX.
        EXPECT_FLOAT_EQ(a.rect.x, r.minX);
        EXPECT_NEAR(c.rect.x + c.rect.width, r.maxX, 0.01f);
        // The middle piece's texture is 4/3 the width of the left piece's and starts where that
        // one ends.
        EXPECT_NEAR(b.texRect.width, a.texRect.width * 4.0f / 3.0f, 0.01f);
        EXPECT_NEAR(b.texRect.x, a.texRect.x + a.texRect.width, 0.01f);
    }
}

// A script writes the flag bytes of the record as it likes: every non-zero
// byte reads as "on", exactly as 1 does.
TEST_F(LabelLayoutTest, AnyNonZeroFlagByteActsAsOne) {
    const std::string text = "the quick brown fox jumps over the lazy dog";
    // Writes the raw byte into each flag with memcpy, so values other than 0 and 1 reach the
    // record without passing through a bool conversion.
    const auto layoutWith = [&](uint8_t byte, LabelLayout& layout) {
        LabelLayoutInfo info = baseInfo();
        info.overflow = LabelLayout::kClamp;
        info.height = 1000.0f;
        for (size_t offset : {offsetof(LabelLayoutInfo, wrap), offsetof(LabelLayoutInfo, bold),
                              offsetof(LabelLayoutInfo, italic), offsetof(LabelLayoutInfo, underline)}) {
            std::memcpy(reinterpret_cast<unsigned char*>(&info) + offset, &byte, 1);
        }
        return layout.init(kFont, text, 20.0f, 0.0f, &info);
    };
    LabelLayout one;
    ASSERT_TRUE(layoutWith(1, one));
    ASSERT_GT(one.getRows().size(), 1u);
    // Bold on selects a distance-field atlas.
    EXPECT_TRUE(one.getAtlas()->getFontAtlas()->isDistanceField());
    for (uint8_t byte : {2, 0x7f, 0x80, 0xff}) {
        LabelLayout other;
        ASSERT_TRUE(layoutWith(byte, other)) << int(byte);
        // Each flag is checked through its effect: the cached atlas for bold, the row count for
        // wrap, and quads per row for underline.
        EXPECT_EQ(other.getAtlas().get(), one.getAtlas().get()) << int(byte);  // bold: the distance-field atlas
        ASSERT_EQ(other.getRows().size(), one.getRows().size()) << int(byte);  // wrap
        for (size_t i = 0; i < one.getRows().size(); ++i) {
            EXPECT_EQ(other.getRows()[i].quads.size(), one.getRows()[i].quads.size()) << int(byte);  // underline
        }
    }
    LabelLayout off;
    ASSERT_TRUE(layoutWith(0, off));
    // Byte 0 turns every flag off: clamp without wrap keeps one row and takes a plain atlas.
    EXPECT_EQ(off.getRows().size(), 1u);
    EXPECT_FALSE(off.getAtlas()->getFontAtlas()->isDistanceField());
}

TEST(LabelQuadTest, ItalicShearsTopRightAndBottomLeft) {
    LabelVertex v[4];
    // The rect is x 10, y 0, width 8, height 20 and the texture rect is u 0.1, v 0.2, width 0.3,
    // height 0.4; with italic on, the top vertices move right by 4.251 and the bottom ones left by
    // it.
    labelQuadVertices({10, 0, 8, 20}, {0.1f, 0.2f, 0.3f, 0.4f}, true, v);
    EXPECT_NEAR(v[0].x, 10 + 4.251f, 1e-4f);
    EXPECT_NEAR(v[1].x, 18 + 4.251f, 1e-4f);
    EXPECT_NEAR(v[2].x, 10 - 4.251f, 1e-4f);
    EXPECT_NEAR(v[3].x, 18 - 4.251f, 1e-4f);
    EXPECT_FLOAT_EQ(v[0].y, 20);
    EXPECT_FLOAT_EQ(v[2].y, 0);
    EXPECT_FLOAT_EQ(v[0].v, 0.2f);  // top of the quad: top of the texture
    EXPECT_FLOAT_EQ(v[3].u, 0.4f);
    // The bottom-right vertex gets u = 0.1 + 0.3 = 0.4 and v = 0.2 + 0.4 = 0.6, so v grows toward
    // the bottom of the quad.
    EXPECT_FLOAT_EQ(v[3].v, 0.6f);
    // Without italic the left vertices share x = 10.
    labelQuadVertices({10, 0, 8, 20}, {0, 0, 1, 1}, false, v);
    EXPECT_FLOAT_EQ(v[0].x, 10);
    EXPECT_FLOAT_EQ(v[2].x, 10);
}

}  // namespace
}  // namespace tarvo2d
