// The pictures of tests/fixtures/fonts/PixelTest.otb, a font of bitmap
// strikes only, read from PixelTest.glyphs beside it: where each glyph's
// ink lies in each strike and at what coverage, so tests that draw the font
// know every pixel it must leave. Header only, no test framework.
//
// Threads: any.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pixelfont {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kAscent = 12;   // the baseline lies under row 11 of a cell
constexpr int kAdvance = 8;   // every glyph's

inline std::string fontPath() { return std::string(TARVO_TEST_FIXTURES) + "/fonts/PixelTest.otb"; }

struct Strike {
    int ppem = 0;
    int bits = 0;
    std::map<char, std::vector<std::string>> glyphs;  // 16 rows of 8 pixels each
};

// The 8-bit coverage of one picture pixel in a strike of `bits` bits a
// pixel: '.' none, '#' full, a hexadecimal digit its level scaled to 255.
inline int coverage(char pixel, int bits) {
    const int top = (1 << bits) - 1;
    if (pixel == '#') return 255;
    if (pixel >= '0' && pixel <= '9') return (pixel - '0') * 255 / top;
    if (pixel >= 'a' && pixel <= 'f') return (pixel - 'a' + 10) * 255 / top;
    return 0;
}

// The strikes of PixelTest.glyphs (empty when it cannot be read).
inline std::vector<Strike> readStrikes() {
    std::vector<Strike> strikes;
    std::ifstream in(std::string(TARVO_TEST_FIXTURES) + "/fonts/PixelTest.glyphs");
    std::vector<std::string>* glyph = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line == "#" || line.rfind("# ", 0) == 0) continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "strike") {
            strikes.emplace_back();
            words >> strikes.back().ppem >> strikes.back().bits;
            glyph = nullptr;
        } else if (word == "glyph" && !strikes.empty()) {
            std::string name;
            words >> name;
            glyph = &strikes.back().glyphs[name.empty() ? '\0' : name[0]];
        } else if (glyph != nullptr) {
            glyph->push_back(line);
        }
    }
    return strikes;
}

inline const Strike* findStrike(const std::vector<Strike>& strikes, int ppem) {
    for (const Strike& s : strikes) {
        if (s.ppem == ppem) return &s;
    }
    return nullptr;
}

// The coverage (w x h values, rows top first) that `text`, made of the
// strike's glyphs, leaves with its pen starting at x = left on the baseline
// y = baseline: each glyph's cell picture placed kAscent rows above the
// baseline, kAdvance pixels after the one before.
inline std::vector<int> paint(const Strike& strike, const std::string& text, int left, int baseline,
                              int w, int h) {
    std::vector<int> image(static_cast<size_t>(w) * h, 0);
    int pen = left;
    for (char c : text) {
        auto found = strike.glyphs.find(c);
        if (found != strike.glyphs.end()) {
            for (int r = 0; r < kCellHeight; ++r) {
                for (int col = 0; col < kCellWidth; ++col) {
                    const int x = pen + col, y = baseline - kAscent + r;
                    if (x < 0 || y < 0 || x >= w || y >= h) continue;
                    const int v = coverage(found->second[r][col], strike.bits);
                    if (v > 0) image[static_cast<size_t>(y) * w + x] = v;
                }
            }
        }
        pen += kAdvance;
    }
    return image;
}

// `image` (w x h) as text, one row a line: '.' for 0, '#' for 255, '+' for
// anything between; for failure messages.
inline std::string picture(const std::vector<int>& image, int w, int h) {
    std::string out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int v = image[static_cast<size_t>(y) * w + x];
            out += v == 0 ? '.' : v == 255 ? '#' : '+';
        }
        out += '\n';
    }
    return out;
}

}  // namespace pixelfont
