// Canvas text with fallback faces: fillText of a 40-character line mixing
// Latin, digits and Chinese (the Chinese from a fallback face) against the
// same call on a 40-character Latin line, and against a flat FreeType loop
// that draws the mixed line from two faces opened beforehand, choosing the
// face per character. Each iteration draws 8 lines at 24 px on 960 x 256.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include "2d/CanvasRenderingContext2D.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

namespace {

const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Only the FreeType baseline opens these two files, and it is skipped with an error when either
// one is missing.
const char* kChineseFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
// 40 code points each.
const std::string kMixed = u8"Level 12 \u5173\u5361 Boss \u6218\u6597 HP 120 \u5206\u6570 \u4f60\u597d\u4e16\u754c OK!!!";
const std::string kLatin = "Level 12 Stage Boss Fight HP 120 Score!!";

// Both canvas benchmarks share this body, so the mixed and Latin runs differ only in the text they
// draw.
void fillLines(benchmark::State& state, const std::string& text) {
    tarvo2d::CanvasRenderingContext2D canvas(960, 256);
    canvas.setFont("24px Arial");
    canvas.setFillStyle("#ffcc00");
    canvas.setTextBaseline("top");
    canvas.fillText(text, 4, 0, 0);  // the faces a game's first frame opens
    for (auto _ : state) {
        for (int line = 0; line < 8; ++line) canvas.fillText(text, 4, static_cast<float>(line * 30), 0);
        benchmark::DoNotOptimize(canvas.getData().getBytes());
    }
}

void BM_FillTextMixed(benchmark::State& state) {
    fillLines(state, kMixed);
}

void BM_FillTextLatin(benchmark::State& state) {
    fillLines(state, kLatin);
}

// A minimal UTF-8 decoder for the baseline loop, taking its input as well-formed. The lead byte
// gives the length (below 0x80 one byte, below 0xE0 two, below 0xF0 three, otherwise four), and
// each continuation byte adds its low 6 bits.
std::u32string decode(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The lead byte keeps 0x3F >> (n - 1) of its bits: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For U+5173, encoded E5 85 B3, v goes 0x5, then 0x145, then 0x5173.
        char32_t v = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(v);
        i += n;
    }
    return out;
}

void BM_FreeTypeTwoFaceBlit(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Face faces[2] = {nullptr, nullptr};
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kLatinFont, 0, &faces[0]) != 0 ||
        FT_New_Face(library, kChineseFont, 0, &faces[1]) != 0) {
        state.SkipWithError("fonts not found");
        return;
    }
    for (FT_Face f : faces) FT_Set_Pixel_Sizes(f, 0, 24);
    // The text is decoded once, outside the timed loop, so the baseline times no UTF-8 work.
    const std::u32string codes = decode(kMixed);
    std::vector<unsigned char> rgba(960 * 256 * 4, 0);
    // The ascent comes from the Latin face only, so glyphs from both faces share one baseline per
    // line.
    const int ascent = static_cast<int>(faces[0]->size->metrics.ascender >> 6);
    for (auto _ : state) {
        for (int line = 0; line < 8; ++line) {
            int penX = 4;
            const int baseline = line * 30 + ascent;
            for (char32_t c : codes) {
                // FT_Get_Char_Index returns 0 for a character the face lacks, so a code point
                // missing from the Latin face is drawn from the Chinese one. The choice is made
                // per character on every iteration.
                FT_Face face = FT_Get_Char_Index(faces[0], c) != 0 ? faces[0] : faces[1];
                if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
                const FT_GlyphSlot g = face->glyph;
                for (unsigned r = 0; r < g->bitmap.rows; ++r) {
                    const int y = baseline - g->bitmap_top + static_cast<int>(r);
                    if (y < 0 || y >= 256) continue;
                    for (unsigned col = 0; col < g->bitmap.width; ++col) {
                        const int x = penX + g->bitmap_left + static_cast<int>(col);
                        const unsigned char v = g->bitmap.buffer[r * g->bitmap.pitch + col];
                        if (x < 0 || x >= 960 || v == 0) continue;
                        unsigned char* p = &rgba[(y * 960 + x) * 4];
                        // Coverage is written, not blended: v = 255 gives (255, 204, 0, 255), the
                        // #ffcc00 fill the canvas benchmarks set.
                        p[0] = v;
                        p[1] = static_cast<unsigned char>(v * 0.8f);
                        p[2] = 0;
                        p[3] = v;
                    }
                }
                penX += static_cast<int>(g->advance.x >> 6);
            }
        }
        benchmark::DoNotOptimize(rgba.data());
    }
    for (FT_Face f : faces) FT_Done_Face(f);
    FT_Done_FreeType(library);
}

BENCHMARK(BM_FillTextMixed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillTextLatin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeTwoFaceBlit)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // BM_FillTextMixed is in both pairs, and its one time per iteration is divided by each
    // baseline. The first pair sets mixed text against Latin text in the canvas; the second sets
    // the canvas against the flat two-face loop.
    tarvo2d::bench::RatioReporter reporter({{"BM_FillTextMixed", "BM_FillTextLatin"},
                                            {"BM_FillTextMixed", "BM_FreeTypeTwoFaceBlit"}},
                                           "ratio (first / second, CPU time)", tarvo2d::bench::RatioTime::Cpu);
    return tarvo2d::bench::runWithRatios(argc, argv, reporter);
}
