// Glyph rendering for label atlases at 32 and 96 px: the engine's plain
// glyphs (FreeType render plus the row copy) against FreeType's render alone,
// and distance-field glyphs against the engine's plain ones (the cost of the
// distance transform). Each iteration renders the 62 letters and digits.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include "2d/FontFreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace {

// Every benchmark loads this one font path; when the file is missing, the benchmarks skip with an
// error instead of timing nothing.
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::u32string kLetters =
    U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Shared body of the plain and distance-field benchmarks. state.range(0) is the pixel size (32 or
// 96), passed to the font as a float. Building the font and loadFont happen before the loop, so
// only the getGlyph calls are timed.
void engineGlyphs(benchmark::State& state, bool distanceField) {
    tarvo2d::FontFreeType font(kFont, static_cast<float>(state.range(0)), nullptr);
    if (!font.loadFont()) {
        state.SkipWithError("font not found");
        return;
    }
    for (auto _ : state) {
        for (char32_t c : kLetters) {
            // The flag comes from the wrapper unchanged, so one benchmark times one glyph kind for
            // all 62 characters.
            auto glyph = font.getGlyph(c, distanceField);
            benchmark::DoNotOptimize(glyph);
        }
    }
}

void BM_GlyphPlain(benchmark::State& state) {
    engineGlyphs(state, false);
}
void BM_GlyphDistanceField(benchmark::State& state) {
    engineGlyphs(state, true);
}

void BM_FreeTypeRender(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFont, 0, &face) != 0) {
        state.SkipWithError("font not found");
        return;
    }
    // FreeType char sizes are 26.6 fixed point, so 32 px becomes 32 * 64 = 2048. At 72 dpi, points
    // equal pixels, matching the engine's pixel size.
    const FT_F26Dot6 size = state.range(0) * 64;
    FT_Set_Char_Size(face, size, size, 72, 72);
    for (auto _ : state) {
        for (char32_t c : kLetters) {
            // FT_LOAD_RENDER makes each load rasterise the bitmap, so this is the render alone.
            // The autohinter is kept out of it.
            FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

BENCHMARK(BM_FreeTypeRender)->Arg(32)->Arg(96)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphPlain)->Arg(32)->Arg(96)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphDistanceField)->Arg(32)->Arg(96)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Each pair prints first over second. The first two ratios show the engine's extra cost over
    // FreeType's render; the last two show the distance transform's cost over a plain glyph.
    tarvo2d::bench::RatioReporter reporter({
        {"BM_GlyphPlain/32", "BM_FreeTypeRender/32"},
        {"BM_GlyphPlain/96", "BM_FreeTypeRender/96"},
        {"BM_GlyphDistanceField/32", "BM_GlyphPlain/32"},
        {"BM_GlyphDistanceField/96", "BM_GlyphPlain/96"},
    });
    return tarvo2d::bench::runWithRatios(argc, argv, reporter);
}
