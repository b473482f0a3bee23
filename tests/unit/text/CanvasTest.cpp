// The 2D canvas, checked by rule rather than by glyph pixels: font strings
// (with a randomised comparison against the pattern they follow), fillRect
// clipping, clearRect in place, colours read back (premultiplied, straight,
// fill alpha below 1), alignment and baselines by where the ink lands,
// callbacks, lines, save/restore and the size caps; and text in a font of
// bitmap strikes only, checked pixel by pixel against the font's pictures.
#include "2d/CanvasRenderingContext2D.h"
#include "2d/CanvasRenderingContext2DImpl.h"
#include "platform/Log.h"
#include "support/PixelFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarvo2d {
namespace {

// This system font file is copied in FamiliesRegisteredByTheLoaderUseTheirFile to serve as a real
// font file under a custom family name.
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Ink {
    // The bounds start out of range (mins at 2^30, maxes at -1), so the first inked pixel sets all
    // four. A blank canvas keeps these values with count 0.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
};

// Walks the RGBA buffer row by row and counts each pixel whose alpha byte (offset 3) is nonzero.
// For example, a 5×5 block in the corner gives minX=minY=0, maxX=maxY=4 and count 25.
Ink inkOf(const CanvasRenderingContext2D& canvas) {
    Ink ink;
    const CanvasRenderingContext2DImpl* impl = canvas.getImpl();
    const int w = impl->getBufferWidth(), h = impl->getBufferHeight();
    const unsigned char* p = canvas.getData().getBytes();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (p[(y * w + x) * 4 + 3] == 0) continue;
            ink.minX = std::min(ink.minX, x);
            ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y);
            ink.maxY = std::max(ink.maxY, y);
            ++ink.count;
        }
    }
    return ink;
}

const unsigned char* pixelAt(const CanvasRenderingContext2D& canvas, int x, int y) {
    // Returns the pixel's four bytes R, G, B, A. Nothing is bounds-checked, so callers pass
    // coordinates inside the buffer.
    return canvas.getData().getBytes() + (y * canvas.getImpl()->getBufferWidth() + x) * 4;
}

// Every pixel's alpha, rows top first.
std::vector<int> alphaOf(const CanvasRenderingContext2D& canvas) {
    const CanvasRenderingContext2DImpl* impl = canvas.getImpl();
    const int n = impl->getBufferWidth() * impl->getBufferHeight();
    std::vector<int> alpha(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) alpha[static_cast<size_t>(i)] = canvas.getData().getBytes()[i * 4 + 3];
    return alpha;
}

TEST(CanvasFontTest, FontStringsTable) {
    // Each row holds the input and the expected family, size text and bold flag. Rows the parser
    // rejects expect the defaults "Arial" and "30".
    struct Case {
        const char* text;
        const char* family;
        const char* size;
        bool bold;
    } cases[] = {
        {"bold 24px Arial", "Arial", "24", true},
        {"24px Arial", "Arial", "24", false},
        {"24.5px Arial", "Arial", "24.5", false},
        {"italic bold 18px Comic-Sans", "Comic-Sans", "18", true},
        {"bold24px Arial", "Arial", "24", true},
        {"12px \"Helvetica Neue\"", "Helvetica Neue", "12", false},  // quotes are not the name
        {"30px 'Boxy Sans'", "Boxy Sans", "30", false},
        {"30px 'Boxy\"", "Arial", "30", false},  // quotes of two kinds do not pair
        {"30px \"\"", "Arial", "30", false},
        {"12px \"Open Sans\" extra", "Arial", "30", false},  // a quote must close the string
        {"24px", "Arial", "30", false},                     // no family
        {"Arial", "Arial", "30", false},
        {"", "Arial", "30", false},
        {"24.px Arial", "Arial", "30", false},  // "24." then "px" is no size
        {"10px sans-serif", "sans-serif", "10", false},
        {"x 7px  Mono_1, serif", "Mono_1", "7", false},
    };
    // Each field is checked on its own with the input in the message, so one bad row shows every
    // field that differs.
    for (const Case& c : cases) {
        const CanvasFontChoice choice = parseCanvasFont(c.text);
        EXPECT_EQ(choice.family, c.family) << c.text;
        EXPECT_EQ(choice.size, c.size) << c.text;
        EXPECT_EQ(choice.bold, c.bold) << c.text;
    }
}

TEST(CanvasFontTest, RandomFontStringsParseLikeThePattern) {
    // The scanner against the regular expression it stands in for, on short
    // strings of the tokens that matter.
    const std::regex pattern("(bold)?\\s*((\\d+)([\\.]\\d+)?)px\\s+([\\w-]+|\"[\\w -]+\"$|'[\\w -]+'$)");
    const char* tokens[] = {"bold", " ", "  ", "\t", "1", "24", "0", ".", ".5", "px", "p", "x",
                            "\"", "'", "-", "Arial", "a", "_", "Z", "!", ",", "bo", "9px"};
    // The fixed seed makes every run the same. Each round joins 1 to 9 tokens, e.g. "bold", "24",
    // "px", " ", "Arial" becomes "bold24px Arial".
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(random() % 9);
        for (int i = 0; i < count; ++i) text += tokens[random() % (sizeof tokens / sizeof *tokens)];
        // With no match, expected keeps CanvasFontChoice's defaults, and the parser must return
        // the same defaults.
        CanvasFontChoice expected;
        std::smatch m;
        if (std::regex_search(text, m, pattern)) {
            // m[1] is empty without "bold"; m[2] is the whole size with its fraction; m[5] is the
            // family.
            expected.bold = m[1].length() > 0;
            expected.size = m[2].str();
            expected.family = m[5].str();
            // The quotes around a family are not part of its name.
            if (expected.family[0] == '"' || expected.family[0] == '\'') {
                // A quoted alternative has a quote at both ends, so dropping the first and last
                // character gives the name, e.g. "'a b'" becomes "a b".
                expected.family = expected.family.substr(1, expected.family.size() - 2);
            }
        }
        const CanvasFontChoice got = parseCanvasFont(text);
        ASSERT_EQ(got.family, expected.family) << "[" << text << "]";
        ASSERT_EQ(got.size, expected.size) << "[" << text << "]";
        ASSERT_EQ(got.bold, expected.bold) << "[" << text << "]";
    }
    // Long hostile strings are scanned without trouble.
    const std::string longText(1000000, '9');
    // A million digits with "px" but no family fall back to Arial. A million leading spaces before
    // "9px x" still yield family "x". A million-digit size is kept as text at full length.
    EXPECT_EQ(parseCanvasFont(longText + "px").family, "Arial");
    EXPECT_EQ(parseCanvasFont(std::string(1000000, ' ') + "9px x").family, "x");
    EXPECT_EQ(parseCanvasFont(longText + "px Big").size.size(), longText.size());
}

TEST(CanvasFontTest, FontSelection) {
    CanvasRenderingContext2D canvas(64, 64);
    CanvasRenderingContext2DImpl* impl = canvas.getImpl();
    // Setting the same font string twice must build the font once, so the creation count rises by
    // exactly 1.
    const int before = impl->getFontCreations();
    canvas.setFont("bold 24px Arial");
    canvas.setFont("bold 24px Arial");
    EXPECT_EQ(impl->getFontCreations(), before + 1);
    EXPECT_EQ(impl->getFontName(), "Arial");
    EXPECT_EQ(impl->getFontSize(), 24);
    EXPECT_TRUE(impl->isFontBold());
    EXPECT_NE(impl->getFontFile(), "");
    EXPECT_NE(impl->getFontFile().find("Bold"), std::string::npos) << impl->getFontFile();

    canvas.setFont("24.5px Arial");
    // The size text "24.5" becomes the whole number 24.
    EXPECT_EQ(impl->getFontSize(), 24);
    EXPECT_FALSE(impl->isFontBold());
    canvas.setFont("12px \"Open Sans\"");
    EXPECT_EQ(impl->getFontName(), "Open Sans");  // the quotes are not part of the name
    EXPECT_NE(impl->getFontFile(), "");  // the system's default face stands in
    canvas.setFont("no size here");
    // A string with no size resets family and size to the defaults, Arial and 30.
    EXPECT_EQ(impl->getFontName(), "Arial");
    EXPECT_EQ(impl->getFontSize(), 30);
    canvas.setFont("20px fonts/Sub/Bitter");
    EXPECT_EQ(impl->getFontName(), "fonts");  // a family ends at the first "/"
    canvas.setFont("99999999999999999999999px Arial");
    // The size is clamped to kMaxFontSize, while getFont still returns the string exactly as set.
    EXPECT_EQ(impl->getFontSize(), CanvasRenderingContext2D::kMaxFontSize);
    EXPECT_EQ(canvas.getFont(), "99999999999999999999999px Arial");
}

TEST(CanvasFontTest, FamiliesRegisteredByTheLoaderUseTheirFile) {
    char dir[] = "/tmp/tarvo-canvas-XXXXXX";
    // mkdtemp turns the XXXXXX into a fresh directory; the test's last lines remove the files and
    // the directory.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/Fancy.ttf";
    {
        std::ifstream in(kFont, std::ios::binary);
        std::ofstream out(path, std::ios::binary);
        // The copy sits in its own scope so both streams close and the file is complete before the
        // canvas opens it.
        out << in.rdbuf();
    }
    // The family map is process-wide, so the entries added here are erased before the test ends.
    fontFamilyNameMap()["FancyFamily"] = path;
    CanvasRenderingContext2D canvas(32, 32);
    canvas.setFont("16px FancyFamily");
    // The reported name is the file's base name without its extension ("Fancy" from "Fancy.ttf").
    // The custom font file is set only for a registered family and is empty again after switching
    // to Arial.
    EXPECT_EQ(canvas.getImpl()->getFontName(), "Fancy");
    EXPECT_EQ(canvas.getImpl()->getFontFile(), path);
    EXPECT_EQ(canvas.getImpl()->getCustomFontFile(), path);
    canvas.setFont("16px Arial");
    EXPECT_EQ(canvas.getImpl()->getCustomFontFile(), "");
    // A registered file that is no font: the system's face stands in and text still draws.
    const std::string broken = std::string(dir) + "/Broken.ttf";
    // The temporary stream writes and closes within this statement, so the file exists with
    // non-font bytes before setFont.
    std::ofstream(broken) << "not a font";
    fontFamilyNameMap()["BrokenFamily"] = broken;
    canvas.setFont("16px BrokenFamily");
    EXPECT_EQ(canvas.getImpl()->getFontName(), "Broken");
    EXPECT_NE(canvas.getImpl()->getFontFile(), "");
    EXPECT_NE(canvas.getImpl()->getFontFile(), broken);
    canvas.setTextBaseline("top");
    canvas.fillText("Hi", 0, 0, 0);
    EXPECT_GT(inkOf(canvas).count, 0);
    fontFamilyNameMap().erase("BrokenFamily");
    unlink(broken.c_str());
    fontFamilyNameMap().erase("FancyFamily");
    unlink(path.c_str());
    rmdir(dir);
}

TEST(CanvasFontTest, TextDrawnEveryFrameOpensNoFaceAfterTheFirst) {
    // A game's frame: a new canvas, its fonts set, a mixed line drawn in each
    // (the Chinese characters come from a fallback face).
    const auto frame = [] {
        CanvasRenderingContext2D canvas(400, 60);
        canvas.setTextBaseline("top");
        for (const char* font : {"20px Arial", "bold 24px Arial", "20px Arial"}) {
            canvas.setFont(font);
            canvas.fillText(u8"Score 120 \u5f97\u5206 \u4f60\u597d", 2, 2, 0);
        }
        return inkOf(canvas).count;
    };
    // The first frame may open faces. Each later frame must draw the same amount of ink while the
    // static count of opened faces stays unchanged.
    const int ink = frame();
    ASSERT_GT(ink, 0);
    const int opened = CanvasRenderingContext2DImpl::facesOpened();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(frame(), ink);
    EXPECT_EQ(CanvasRenderingContext2DImpl::facesOpened(), opened) << "every face came from the cache";
}

TEST(CanvasTest, AlignmentAndBaselineSetters) {
    CanvasRenderingContext2D canvas(8, 8);
    CanvasRenderingContext2DImpl* impl = canvas.getImpl();
    canvas.setTextAlign("right");
    canvas.setTextAlign("start");
    // Codes seen here: "left" 0, "middle" 1, and 2 after "right" then "start".
    EXPECT_EQ(impl->getTextAlign(), 2);
    canvas.setTextAlign("middle");
    EXPECT_EQ(impl->getTextAlign(), 1);
    canvas.setTextAlign("left");
    EXPECT_EQ(impl->getTextAlign(), 0);
    canvas.setTextBaseline("top");
    canvas.setTextBaseline("hanging");
    // Baseline codes seen: "middle" 1, "alphabetic" 2, and 0 after "top" then "hanging".
    EXPECT_EQ(impl->getTextBaseline(), 0);
    canvas.setTextBaseline("alphabetic");
    EXPECT_EQ(impl->getTextBaseline(), 2);
    canvas.setTextBaseline("middle");
    EXPECT_EQ(impl->getTextBaseline(), 1);
    // Gradients are not supported: the call returns nullptr.
    EXPECT_EQ(canvas.createLinearGradient(0, 0, 1, 1), nullptr);
}

TEST(CanvasTest, FillRectIsClippedToTheBuffer) {
    CanvasRenderingContext2D small(4, 4);
    small.setFillStyle("#ff0000");
    // The rectangle from -5 to 5 covers the whole 4×4 buffer, so every pixel is opaque red.
    small.fillRect(-5, -5, 10, 10);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const unsigned char* p = pixelAt(small, x, y);
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[3], 255);
        }
    CanvasRenderingContext2D canvas(8, 8);
    canvas.setFillStyle("rgb(0, 0, 255)");
    // On 8×8 the same rectangle clips to columns and rows 0 to 4: a 5×5 block of 25 pixels.
    canvas.fillRect(-5, -5, 10, 10);
    const Ink ink = inkOf(canvas);
    EXPECT_EQ(ink.minX, 0);
    EXPECT_EQ(ink.minY, 0);
    EXPECT_EQ(ink.maxX, 4);
    EXPECT_EQ(ink.maxY, 4);
    EXPECT_EQ(ink.count, 25);
    // Far outside, enormous or NaN rectangles touch nothing.
    CanvasRenderingContext2D other(8, 8);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A far-off, NaN, infinite-width or negative-height rectangle draws nothing. A huge rectangle
    // that covers the canvas fills all 64 pixels.
    other.fillRect(1e30f, 0, 4, 4);
    other.fillRect(-1e30f, 0, 4, 4);
    other.fillRect(nan, 0, 4, 4);
    other.fillRect(0, 0, inf, 4);
    other.fillRect(0, 0, 4, -4);
    EXPECT_EQ(inkOf(other).count, 0);
    other.fillRect(-1e30f, -1e30f, 3e30f, 3e30f);
    EXPECT_EQ(inkOf(other).count, 64);
}

TEST(CanvasTest, ClearRectClearsInPlaceAndKeepsTheSize) {
    CanvasRenderingContext2D canvas(128, 128);
    canvas.setFillStyle("#00ff00");
    canvas.fillRect(0, 0, 128, 128);
    int calls = 0;
    canvas.setCanvasBufferUpdatedCallback([&](const Data&) { ++calls; });
    // clearRect does not call the buffer callback and keeps the buffer. The 64×32 area is cleared,
    // leaving 16384 - 2048 = 14336 inked pixels.
    canvas.clearRect(0, 0, 64, 32);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(canvas.getData().getSize(), 128 * 128 * 4);
    EXPECT_EQ(canvas.getImpl()->getBufferWidth(), 128);
    EXPECT_EQ(canvas.getImpl()->getBufferHeight(), 128);
    EXPECT_EQ(pixelAt(canvas, 0, 0)[3], 0);
    EXPECT_EQ(pixelAt(canvas, 63, 31)[3], 0);
    EXPECT_EQ(pixelAt(canvas, 64, 0)[1], 255);
    EXPECT_EQ(pixelAt(canvas, 0, 32)[1], 255);
    EXPECT_EQ(inkOf(canvas).count, 128 * 128 - 64 * 32);
    // An oversized clear clips to the buffer and empties it without changing its size.
    canvas.clearRect(-10, -10, 1e9f, 1e9f);
    EXPECT_EQ(inkOf(canvas).count, 0);
    EXPECT_EQ(canvas.getData().getSize(), 128 * 128 * 4);
}

TEST(CanvasTest, TextColoursReadBackPremultipliedOrStraight) {
    // For rgba(255,0,0,0.5), premultiplied storage gives red = alpha = 255·0.5 = 127. Straight
    // storage keeps red 255 with alpha 127.
    struct Case {
        const char* style;
        bool premultiply;
        int red;    // expected red for a fully covered pixel
        int alpha;  // expected alpha for a fully covered pixel
    } cases[] = {
        {"#ff0000", true, 255, 255},
        {"#ff0000", false, 255, 255},
        {"rgba(255, 0, 0, 0.5)", true, 127, 127},
        {"rgba(255, 0, 0, 0.5)", false, 255, 127},
        {"rgba(128, 0, 0, 1)", true, 128, 255},
    };
    for (const Case& c : cases) {
        CanvasRenderingContext2D canvas(200, 60);
        canvas.setPremultiply(c.premultiply);
        canvas.setFont("40px Arial");
        canvas.setFillStyle(c.style);
        canvas.setTextBaseline("top");
        canvas.fillText("HIH", 4, 4, 0);
        const Ink ink = inkOf(canvas);
        ASSERT_GT(ink.count, 100) << c.style;
        int fullAlpha = 0;
        const unsigned char* p = canvas.getData().getBytes();
        // Every pixel of the 200×60 buffer, four bytes each.
        for (int i = 0; i < 200 * 60; ++i, p += 4) {
            if (p[3] == 0) continue;
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[2], 0);
            EXPECT_LE(p[3], c.alpha + 1) << c.style;
            if (c.premultiply) {
                // Edge pixels are only partly covered. Premultiplied red scales with coverage,
                // while straight red stays at the style's red whatever the alpha.
                EXPECT_LE(p[0], p[3]) << c.style;  // colour never exceeds its alpha
            } else {
                EXPECT_NEAR(p[0], c.red, 1) << c.style;
            }
            // A pixel counts as fully covered when its alpha is within 1 of the case's alpha; its
            // red must then match exactly, within 1.
            if (std::abs(p[3] - c.alpha) <= 1) {
                ++fullAlpha;
                EXPECT_NEAR(p[0], c.red, 1) << c.style;
            }
        }
        EXPECT_GT(fullAlpha, 50) << c.style;  // the stems are fully covered
    }
}

TEST(CanvasTest, EarlierDrawingsKeepTheirColours) {
    CanvasRenderingContext2D canvas(100, 50);
    canvas.setFillStyle("#ff0000");
    canvas.fillRect(0, 0, 10, 10);
    canvas.setFillStyle("#0000ff");
    canvas.setFont("30px Arial");
    canvas.setTextBaseline("top");
    canvas.fillText("II", 40, 5, 0);
    EXPECT_EQ(pixelAt(canvas, 5, 5)[0], 255);
    EXPECT_EQ(pixelAt(canvas, 5, 5)[2], 0);
    const Ink ink = inkOf(canvas);
    EXPECT_GE(ink.maxX, 40);
    // A half-transparent rectangle over the red one blends source-over.
    canvas.setFillStyle("rgba(0, 0, 255, 0.5)");
    canvas.fillRect(0, 0, 10, 10);
    const unsigned char* p = pixelAt(canvas, 5, 5);
    // Half-transparent blue over opaque red: red 255·(1-0.5) ≈ 127, blue 255·0.5 ≈ 127, and alpha
    // stays 255.
    EXPECT_NEAR(p[0], 127, 1);
    EXPECT_NEAR(p[2], 127, 1);
    EXPECT_EQ(p[3], 255);
}

TEST(CanvasTest, AlignmentAndBaselinePlaceTheInk) {
    const int W = 300, H = 100;
    struct Case {
        const char* align;
        float x;
    } cases[] = {{"left", 20}, {"center", 150}, {"right", 280}};
    for (const Case& c : cases) {
        CanvasRenderingContext2D canvas(W, H);
        canvas.setFont("30px Arial");
        canvas.setTextAlign(c.align);
        canvas.setTextBaseline("top");
        const CanvasTextSize size = canvas.measureText("MWM");
        canvas.fillText("MWM", c.x, 10, 0);
        const Ink ink = inkOf(canvas);
        ASSERT_GT(ink.count, 0) << c.align;
        // Left puts the ink's left edge at x, center puts the ink's midpoint at x, and right puts
        // its right edge at x, each within 4 px. The ink width must match measureText within 6.
        if (std::string(c.align) == "left") {
            EXPECT_NEAR(ink.minX, c.x, 4);
        } else if (std::string(c.align) == "center") {
            EXPECT_NEAR((ink.minX + ink.maxX) / 2.0, c.x, 4);
        } else {
            EXPECT_NEAR(ink.maxX, c.x, 4);
        }
        EXPECT_NEAR(ink.maxX - ink.minX, size.width, 6) << c.align;
        // Top baseline: capitals start a little below y (the font's internal leading).
        EXPECT_GE(ink.minY, 10) << c.align;
        EXPECT_LT(ink.minY, 10 + 15) << c.align;
    }
    // Alphabetic baseline: capitals end on y.
    CanvasRenderingContext2D canvas(W, H);
    canvas.setFont("30px Arial");
    canvas.setTextBaseline("alphabetic");
    canvas.fillText("HEH", 10, 60, 0);
    // With an alphabetic baseline at y=60, the capitals' bottom row is 59.
    EXPECT_NEAR(inkOf(canvas).maxY, 59, 1);
    // Middle: the baseline sits half the font size below y.
    CanvasRenderingContext2D middle(W, H);
    middle.setFont("30px Arial");
    middle.setTextBaseline("middle");
    middle.fillText("HEH", 10, 45, 0);
    // A 30 px font with a middle baseline at y=45 puts the baseline at 45 + 15 = 60, so the bottom
    // row is 59 as above.
    EXPECT_NEAR(inkOf(middle).maxY, 59, 1);
}

// PixelTest.otb has strikes at 16 px (1 bit a pixel), 20 px (2 bits) and
// 24 px (4 bits) and no outlines; its family here is "Pixel".
TEST(CanvasTest, BitmapStrikeTextLeavesInkOnItsPicturesOnly) {
    // The three strikes are read from the font itself. The "Pixel" family is mapped to its file,
    // and each case is compared with what pixelfont::paint draws at the same pen position, clipped
    // to 48×24.
    const std::vector<pixelfont::Strike> strikes = pixelfont::readStrikes();
    ASSERT_EQ(strikes.size(), 3u);
    fontFamilyNameMap()["Pixel"] = pixelfont::fontPath();
    const int W = 48, H = 24;
    struct Case {
        int px;
        const char* text;
        float x, y;  // pen start and baseline
    } cases[] = {
        {16, "Hello", 3, 16},
        {16, "Help", -5, 22},  // cut by the left and bottom edges; p's descender
        {20, "Ho", 0, 16},
        {24, "oH", 1, 13},
    };
    for (const Case& c : cases) {
        const std::string font = std::to_string(c.px) + "px Pixel";
        CanvasRenderingContext2D canvas(W, H);
        canvas.setFont(font);
        canvas.setFillStyle("#ffffff");
        ASSERT_EQ(canvas.getImpl()->getFontFile(), pixelfont::fontPath()) << font << ": its own strike";
        const CanvasTextSize size = canvas.measureText(c.text);
        // measureText gives kAdvance per character for width and kCellHeight for height, taken
        // from the strike rather than from outlines.
        EXPECT_EQ(size.width, static_cast<float>(pixelfont::kAdvance * std::strlen(c.text))) << font;
        EXPECT_EQ(size.height, static_cast<float>(pixelfont::kCellHeight)) << font;
        canvas.fillText(c.text, c.x, c.y, 0);
        const pixelfont::Strike* strike = pixelfont::findStrike(strikes, c.px);
        ASSERT_NE(strike, nullptr);
        const std::vector<int> expected =
            pixelfont::paint(*strike, c.text, static_cast<int>(c.x), static_cast<int>(c.y), W, H);
        const std::vector<int> alpha = alphaOf(canvas);
        // The coarse picture is compared first for a readable difference; then every alpha level
        // must match exactly.
        EXPECT_EQ(pixelfont::picture(alpha, W, H), pixelfont::picture(expected, W, H)) << font << " " << c.text;
        EXPECT_EQ(alpha, expected) << font << " " << c.text << ": every level";
    }
    fontFamilyNameMap().erase("Pixel");
}

TEST(CanvasTest, BoldBitmapStrikeTextCoversTheRegularInkAtFullLevels) {
    // Bold widens each glyph (and its advance): one glyph a canvas.
    fontFamilyNameMap()["Pixel"] = pixelfont::fontPath();
    for (const int px : {16, 20, 24}) {
        // Alpha levels of the strikes: 1-bit gives only 0 and 255, 2-bit gives multiples of 255/3
        // = 85, and 4-bit gives multiples of 255/15 = 17. A bold pixel off these steps was not
        // copied from the strike.
        const int step = px == 16 ? 255 : px == 20 ? 85 : 17;  // between the strike's levels
        for (const char* letter : {"H", "o"}) {
            const auto draw = [&](const char* weight) {
                CanvasRenderingContext2D canvas(20, 20);
                canvas.setFont(std::string(weight) + std::to_string(px) + "px Pixel");
                canvas.setFillStyle("#ffffff");
                canvas.fillText(letter, 2, 14, 0);
                return alphaOf(canvas);
            };
            const std::vector<int> regular = draw(""), bold = draw("bold ");
            const std::string name = std::to_string(px) + " px " + letter;
            int ink = 0, wider = 0, thinner = 0, offLevel = 0, highest = 0;
            // ink counts the regular pixels, wider the pixels only bold inks, thinner the pixels
            // fainter in bold, offLevel the pixels off the strike's steps, and highest the
            // brightest bold level.
            for (size_t i = 0; i < bold.size(); ++i) {
                ink += regular[i] > 0;
                wider += bold[i] > 0 && regular[i] == 0;
                thinner += bold[i] < regular[i];
                offLevel += bold[i] % step != 0;
                highest = std::max(highest, bold[i]);
            }
            EXPECT_GT(ink, 15) << name;
            EXPECT_GT(wider, 5) << name << ": the bold stems are wider";
            EXPECT_EQ(thinner, 0) << name << ": pixels fainter in bold";
            EXPECT_EQ(offLevel, 0) << name << ": pixels at no level of the strike";
            EXPECT_EQ(highest, 255) << name;
        }
    }
    fontFamilyNameMap().erase("Pixel");
}

TEST(CanvasTest, MeasureText) {
    CanvasRenderingContext2D canvas(10, 10);
    canvas.setFont("20px Arial");
    // The empty string measures 0×0. Doubling the text doubles the width within 2 px, and the
    // height is at least the 20 px size.
    const CanvasTextSize empty = canvas.measureText("");
    EXPECT_EQ(empty.width, 0.0f);
    EXPECT_EQ(empty.height, 0.0f);
    const CanvasTextSize one = canvas.measureText("Hello");
    const CanvasTextSize two = canvas.measureText("HelloHello");
    EXPECT_GT(one.width, 20.0f);
    EXPECT_NEAR(two.width, 2 * one.width, 2.0f);
    EXPECT_GE(one.height, 20.0f);
    // Ill-formed UTF-8 measures as replacement characters, never fails.
    EXPECT_GT(canvas.measureText(std::string("ÿÃ", 2)).width, 0.0f);
}

TEST(CanvasTest, CallbacksFollowEveryDrawing) {
    CanvasRenderingContext2D canvas(16, 8);
    std::vector<int> sizes;
    canvas.setCanvasBufferUpdatedCallback([&](const Data& data) { sizes.push_back(data.getSize()); });
    // Counts of calls: 1 after setWidth. Empty text adds none. Non-empty strokeText calls back but
    // draws nothing (2). fillText, fillRect and stroke bring it to 5. clearRect, save and restore
    // add none.
    canvas.setWidth(32);  // recreated at once: the callback gets the blank buffer
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], 32 * 8 * 4);
    canvas.fillText("", 0, 0, 0);  // empty text: nothing at all
    canvas.strokeText("", 0, 0, 0);
    EXPECT_EQ(sizes.size(), 1u);
    canvas.strokeText("draws nothing", 0, 0, 0);
    EXPECT_EQ(sizes.size(), 2u);
    EXPECT_EQ(inkOf(canvas).count, 0);
    canvas.fillText("x", 0, 8, 0);
    canvas.fillRect(0, 0, 1, 1);
    canvas.beginPath();
    canvas.stroke();
    EXPECT_EQ(sizes.size(), 5u);
    canvas.clearRect(0, 0, 32, 8);
    canvas.save();
    canvas.restore();
    EXPECT_EQ(sizes.size(), 5u);
    // A canvas below 1 x 1 draws nothing but still calls back.
    canvas.setHeight(0.5f);
    // A height of 0.5 leaves an empty buffer; the resize and each later drawing still call back
    // with size 0, bringing the count to 8.
    EXPECT_EQ(sizes.back(), 0);
    canvas.fillText("x", 0, 0, 0);
    canvas.fillRect(0, 0, 4, 4);
    EXPECT_EQ(sizes.size(), 8u);
    EXPECT_EQ(canvas.getData().getSize(), 0);
}

TEST(CanvasTest, SizesAreCapped) {
    CanvasRenderingContext2D canvas(16, 16);
    canvas.setFillStyle("#fff");
    canvas.fillRect(0, 0, 16, 16);
    canvas.setWidth(1e9f);  // clamped to the side cap: 8192 x 16 fits
    // A width of 1e9 is clamped to kMaxSide, and kMaxSide×16 fits the pixel cap.
    EXPECT_EQ(canvas.getImpl()->getBufferWidth(), CanvasRenderingContext2D::kMaxSide);
    EXPECT_EQ(canvas.getImpl()->getBufferHeight(), 16);
    canvas.setWidth(16);
    canvas.fillRect(0, 0, 16, 16);
    canvas.setHeight(1e9f);  // 16 x 8192 fits too
    // kMaxSide×kMaxSide is over the pixel cap, so the resize is refused and the 16×kMaxSide buffer
    // stays unchanged.
    canvas.setWidth(8192);   // 8192 x 8192 is over the pixel cap: the buffer stays
    EXPECT_EQ(canvas.getImpl()->getBufferWidth(), 16);
    EXPECT_EQ(canvas.getImpl()->getBufferHeight(), CanvasRenderingContext2D::kMaxSide);
    EXPECT_EQ(canvas.getData().getSize(), 16 * 8192 * 4);
    // A NaN or negative width gives an empty buffer, and drawing on it does nothing.
    canvas.setWidth(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(canvas.getData().getSize(), 0);
    canvas.fillRect(0, 0, 10, 10);  // no surface: nothing happens
    canvas.setWidth(-3);
    EXPECT_EQ(canvas.getData().getSize(), 0);
}

TEST(CanvasTest, LinesDrawWithThePenInTheFillColour) {
    CanvasRenderingContext2D canvas(40, 40);
    canvas.setFont("10px Arial");  // lines are placed at height + font size - y
    canvas.setFillStyle("#00ff00");
    canvas.setLineWidth(3);
    canvas.moveTo(0, 40);
    // Nothing is drawn without a pen (beginPath) even after moveTo, lineTo and stroke.
    canvas.lineTo(40, 40);  // no pen yet: nothing is drawn
    canvas.stroke();
    EXPECT_EQ(inkOf(canvas).count, 0);
    canvas.beginPath();
    // A line is placed at row height + font size - y: 40 + 10 - 30 = 20. A 3 px pen covers rows 19
    // to 21 and widens x 5..35 to 4..36.
    canvas.moveTo(5, 40 + 10 - 20);
    canvas.lineTo(35, 40 + 10 - 20);
    canvas.stroke();
    const Ink ink = inkOf(canvas);
    EXPECT_EQ(ink.minY, 19);
    EXPECT_EQ(ink.maxY, 21);
    EXPECT_EQ(ink.minX, 4);
    EXPECT_EQ(ink.maxX, 36);
    EXPECT_EQ(pixelAt(canvas, 20, 20)[1], 255);
    // A line from far away crosses the canvas without a long walk.
    canvas.beginPath();
    // Endpoints at ±1e8 are crossed without stepping every point; at y=20 the row is 40 + 10 - 20
    // = 30, inked from edge to edge.
    canvas.moveTo(-1e8f, 50 - 30);
    canvas.lineTo(1e8f, 50 - 30);
    canvas.stroke();
    EXPECT_EQ(pixelAt(canvas, 0, 30)[1], 255);
    EXPECT_EQ(pixelAt(canvas, 39, 30)[1], 255);
}

TEST(CanvasTest, SaveAndRestore) {
    CanvasRenderingContext2D canvas(8, 8);
    ScopedLogCapture capture;
    // A restore with nothing saved logs a failure.
    canvas.restore();
    EXPECT_NE(capture.out().find("D/jswrapper (134): CanvasRenderingContext2DImpl restore context failed.\n"),
              std::string::npos);
    capture.clear();
    canvas.setFont("10px Arial");
    const std::string before = canvas.getImpl()->getFontFile();
    canvas.save();
    canvas.setFont("bold 10px Arial");
    // A matching save and restore logs nothing and brings back the font file set before the save.
    canvas.restore();
    EXPECT_EQ(capture.all(), "");
    EXPECT_EQ(canvas.getImpl()->getFontFile(), before);
    canvas.restore();  // that state is gone
    EXPECT_NE(capture.out().find("restore context failed"), std::string::npos);
    // Many saves in a row must finish without trouble.
    for (int i = 0; i < 5000; ++i) canvas.save();  // bounded
}

}  // namespace
}  // namespace tarvo2d
