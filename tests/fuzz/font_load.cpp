// Font files as a game loads them: the input is written as a font file and
// registered for a family the way jsb.loadFont does it; a canvas then selects
// that family and measures and draws text, and labels lay text out on the
// file (plain and distance-field atlases). Faces, cached bytes and atlases
// are dropped after every input.
#include "FuzzTarget.h"

#include "2d/CanvasRenderingContext2D.h"
#include "2d/CanvasRenderingContext2DImpl.h"
#include "2d/FontFreeType.h"
#include "2d/LabelLayout.h"
#include "platform/Log.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace tarvo2d;

namespace {
const char kFamily[] = "FuzzFont";
const char kText[] = "Ag 09.,!?\n\xc3\x84\xc3\xa9\xe5\xad\x97\xe2\x82\xac\t|";
fs::path s_folder;
std::string s_file;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "fuzz-font-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    s_folder = pattern;
    s_file = (s_folder / "fuzz.ttf").string();
    atexit([] {
        std::error_code error;
        fs::remove_all(s_folder, error);
    });
    // What jsb.loadFont records: the family's file.
    fontFamilyNameMap().emplace(kFamily, s_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScopedLogCapture quiet;
    {
        std::ofstream out(s_file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good());
    }
    {
        CanvasRenderingContext2DImpl canvas;
        canvas.recreateBuffer(96.0f, 40.0f);
        for (const float px : {16.0f, 23.0f}) {
            canvas.createCustomFont(kFamily, px, px > 20.0f);
            float width = 0.0f;
            float height = 0.0f;
            canvas.measureText(kText, &width, &height);
            canvas.fillText(kText, 2.0f, 30.0f);
        }
    }
    for (const bool bold : {false, true}) {
        LabelLayoutInfo info;
        info.width = 200.0f;
        info.height = 100.0f;
        info.lineHeight = 20.0f;
        info.shadowBlur = -1;
        info.wrap = true;
        info.bold = bold;
        LabelLayout layout;
        layout.init(s_file, kText, 16.0f, 0.0f, &info);
    }
    TTFLabelAtlasCache::getInstance()->purge(true);
    if (FontFreeTypeLibrary* library = FontFreeTypeLibrary::getInstance()) {
        library->forgetFontData(s_file);
    }
    return 0;
}
