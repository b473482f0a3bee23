// Canvas text on a 512 x 512 canvas: the engine's fillText (UTF-8 decode,
// measuring for alignment, FreeType rendering into the coverage layer and
// the source-over composite into RGBA) against a baseline that renders the
// same glyphs with FreeType and writes them straight into an RGBA buffer.
// Each iteration draws 16 lines of 32 characters at 24 px.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include "2d/CanvasRenderingContext2D.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

namespace {

// The engine and the baseline load this one file, so both draw the same glyphs; when the file is
// missing, the baseline is skipped with an error.
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kLine = "The quick brown fox jumps over 1";

// "BenchSans" is mapped to kFont before the canvas is made, and the font, fill and baseline are
// set once, outside the timed loop.
void BM_CanvasFillText(benchmark::State& state) {
    tarvo2d::fontFamilyNameMap()["BenchSans"] = kFont;
    tarvo2d::CanvasRenderingContext2D canvas(512, 512);
    canvas.setFont("24px BenchSans");
    canvas.setFillStyle("#ffcc00");
    canvas.setTextBaseline("top");
    for (auto _ : state) {
        for (int line = 0; line < 16; ++line) {
            // Lines sit 30 px apart from y 0 with a "top" baseline, so the 16th line starts at y
            // 450, inside the 512-pixel canvas.
            canvas.fillText(kLine, 4, static_cast<float>(line * 30), 0);
        }
        benchmark::DoNotOptimize(canvas.getData().getBytes());
    }
}

void BM_FreeTypeBlit(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFont, 0, &face) != 0) {
        state.SkipWithError("font not found");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 24);
    std::vector<unsigned char> rgba(512 * 512 * 4, 0);
    // The ascender is in 26.6 fixed point, so >> 6 gives whole pixels. Adding it to each line's
    // top y gives the baseline for the same top y values the canvas benchmark passes.
    const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    for (auto _ : state) {
        for (int line = 0; line < 16; ++line) {
            int penX = 4;
            const int baseline = line * 30 + ascent;
            for (char c : kLine) {
                // Each glyph is loaded and rendered anew every time, with no cache and no kerning.
                // A glyph that fails to load is skipped and does not move the pen.
                if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER) != 0) continue;
                const FT_GlyphSlot g = face->glyph;
                for (unsigned r = 0; r < g->bitmap.rows; ++r) {
                    const int y = baseline - g->bitmap_top + static_cast<int>(r);
                    if (y < 0 || y >= 512) continue;
                    for (unsigned col = 0; col < g->bitmap.width; ++col) {
                        const int x = penX + g->bitmap_left + static_cast<int>(col);
                        const unsigned char v = g->bitmap.buffer[r * g->bitmap.pitch + col];
                        if (x < 0 || x >= 512 || v == 0) continue;
                        // Coverage v is written, not blended: v = 255 gives (255, 204, 0, 255),
                        // the #ffcc00 fill the canvas uses. Pixels outside the buffer or with zero
                        // coverage are left as they are.
                        unsigned char* p = &rgba[(y * 512 + x) * 4];
                        p[0] = static_cast<unsigned char>(v);
                        p[1] = static_cast<unsigned char>(v * 0.8f);
                        p[2] = 0;
                        p[3] = v;
                    }
                }
                // advance.x is also 26.6 fixed point; >> 6 drops the fraction, so the pen moves in
                // whole pixels.
                penX += static_cast<int>(g->advance.x >> 6);
            }
        }
        benchmark::DoNotOptimize(rgba.data());
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

BENCHMARK(BM_CanvasFillText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeBlit)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tarvo2d::bench::RatioReporter reporter({{"BM_CanvasFillText", "BM_FreeTypeBlit"}});
    return tarvo2d::bench::runWithRatios(argc, argv, reporter);
}
