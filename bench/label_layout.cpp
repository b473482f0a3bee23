// Layout of a 1000-character label (wrapped, resize height): cold, with a
// fresh atlas whose glyphs are rendered during the layout, and warm, with
// every glyph already in the atlas. The baseline of both is FreeType's own
// advance walk over the same text (load each glyph, sum advances), the least
// any layout must do.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include "2d/LabelLayout.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string thousandCharacters() {
    const std::string words = "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
    std::string text;
    while (text.size() < 1000) text += words;
    text.resize(1000);
    return text;
}

tarvo2d::LabelLayoutInfo info() {
    tarvo2d::LabelLayoutInfo i;
    i.lineHeight = 26.0f;
    i.width = 400.0f;
    i.height = 300.0f;
    i.anchorX = i.anchorY = 0.5f;
    i.overflow = 3;
    i.shadowBlur = -1;
    return i;
}

void BM_LayoutCold(benchmark::State& state) {
    const std::string text = thousandCharacters();
    const tarvo2d::LabelLayoutInfo record = info();
    for (auto _ : state) {
        tarvo2d::TTFLabelAtlasCache::getInstance()->purge(true);
        tarvo2d::LabelLayout layout;
        layout.init(kFont, text, 22.0f, 0.0f, &record);
        benchmark::DoNotOptimize(layout.getRows().data());
    }
}

void BM_LayoutWarm(benchmark::State& state) {
    const std::string text = thousandCharacters();
    const tarvo2d::LabelLayoutInfo record = info();
    tarvo2d::LabelLayout layout;
    layout.init(kFont, text, 22.0f, 0.0f, &record);
    for (auto _ : state) {
        layout.setString(text, true);
        benchmark::DoNotOptimize(layout.getRows().data());
    }
}

void BM_FreeTypeAdvances(benchmark::State& state) {
    const std::string text = thousandCharacters();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFont, 0, &face) != 0) {
        state.SkipWithError("font not found");
        return;
    }
    FT_Set_Char_Size(face, 22 * 64, 22 * 64, 72, 72);
    for (auto _ : state) {
        long x = 0;
        for (char c : text) {
            if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_DEFAULT) == 0) {
                x += face->glyph->advance.x;
            }
        }
        benchmark::DoNotOptimize(x);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

BENCHMARK(BM_LayoutCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeAdvances)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tarvo2d::bench::RatioReporter reporter({
        {"BM_LayoutCold", "BM_FreeTypeAdvances"},
        {"BM_LayoutWarm", "BM_FreeTypeAdvances"},
    });
    return tarvo2d::bench::runWithRatios(argc, argv, reporter);
}
