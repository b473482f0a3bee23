/*
 * Draws text, filled rectangles and pen lines by rasterising them into an 8-bit coverage layer the
 * size of the RGBA buffer, then blending that layer into the buffer in the fill colour. Fonts come
 * in two layers: CanvasFace wraps one FreeType face at one pixel size and is shared through a weak
 * cache, and CanvasFont picks, per character, between its primary face and fallback faces it opens
 * lazily; fontFor keeps the sixteen most recent fonts. Each drawing call writes coverage, grows
 * the touched rectangle through touch, and then calls composite, which blends only that rectangle
 * and zeroes it again. clearRect writes pixels directly instead, and pen lines build up in the
 * coverage layer between beginPath and stroke. Nothing is drawn until recreateBuffer has made a
 * buffer of at least 1x1.
 */
#include "2d/CanvasRenderingContext2DImpl.h"

#include "2d/CanvasRenderingContext2D.h"
#include "2d/FontFreeType.h"
#include "2d/TextCodePoints.h"
#include "platform/FontLookup.h"
#include "platform/Log.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace tarvo2d {

// One opened face at one pixel size.
class CanvasFace {
public:
    ~CanvasFace() {
        if (face != nullptr) FT_Done_Face(face);
    }
    // Opens a face through the shared cache: a face already open at that
    // file, index, size and weight is handed out again.
    static std::shared_ptr<CanvasFace> open(const std::string& path, int faceIndex, int32_t pixelSize, bool bold);

    // Whether the face has its own glyph for `c` (not the missing-glyph shape).
    bool has(char32_t c) const { return FT_Get_Char_Index(face, c) != 0; }
    // Loads and renders one glyph into the face's slot; false when missing.
    bool load(char32_t c, bool render) const {
        // Emboldening must act on the loaded, unrendered glyph, so in that case the glyph is
        // loaded without rendering and rendered only after FT_GlyphSlot_Embolden.
        const FT_Int32 flags = (render && !embolden) ? FT_LOAD_RENDER : FT_LOAD_DEFAULT;
        if (FT_Load_Char(face, c, flags) != 0) return false;
        if (embolden) {
            FT_GlyphSlot_Embolden(face->glyph);
            if (render && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
        }
        return true;
    }
    int32_t kerning(char32_t left, char32_t right) const {
        if (!FT_HAS_KERNING(face)) return 0;
        const FT_UInt l = FT_Get_Char_Index(face, left);
        const FT_UInt r = FT_Get_Char_Index(face, right);
        FT_Vector k;
        if (l == 0 || r == 0 || FT_Get_Kerning(face, l, r, FT_KERNING_DEFAULT, &k) != 0) return 0;
        // Kerning is in 26.6 fixed point, and the arithmetic shift floors it to whole pixels: -160
        // (-2.5 px) becomes -3. Zero comes back when the face has no kerning table, either glyph
        // is missing or FreeType fails.
        return static_cast<int32_t>(k.x >> 6);
    }

    FT_Face face = nullptr;
    std::shared_ptr<const Data> bytes;
    std::string path;
    int32_t ascent = 0;
    int32_t height = 0;
    bool embolden = false;

private:
    static std::shared_ptr<CanvasFace> create(const std::string& path, int faceIndex, int32_t pixelSize, bool bold);
};

namespace {

// Process-wide counter behind facesOpened(). It is raised once a font's bytes are read, before
// FreeType parses them.
int s_facesOpened = 0;

// Identity of an opened face. The same file at another index, size or weight is a separate face.
struct FaceKey {
    std::string path;
    int faceIndex;
    int32_t pixelSize;
    bool bold;
    bool operator==(const FaceKey& o) const {
        return faceIndex == o.faceIndex && pixelSize == o.pixelSize && bold == o.bold && path == o.path;
    }
};
struct FaceKeyHash {
    size_t operator()(const FaceKey& k) const {
        // Mixes the path's hash with the numeric fields so the same file at several sizes spreads
        // over buckets.
        return std::hash<std::string>()(k.path) ^ (static_cast<size_t>(k.pixelSize) * 31u + k.faceIndex * 7u + k.bold);
    }
};

}  // namespace

std::shared_ptr<CanvasFace> CanvasFace::open(const std::string& path, int faceIndex, int32_t pixelSize, bool bold) {
    // Faces live while a font uses them; the map keeps no face alive itself.
    static std::unordered_map<FaceKey, std::weak_ptr<CanvasFace>, FaceKeyHash> cache;
    if (path.empty()) return nullptr;
    FaceKey key{path, faceIndex, pixelSize, bold};
    auto found = cache.find(key);
    if (found != cache.end()) {
        // lock fails once every font holding the face has released it; the face is then reopened
        // and its entry is overwritten below.
        if (auto face = found->second.lock()) return face;
    }
    std::shared_ptr<CanvasFace> face = create(path, faceIndex, pixelSize, bold);
    if (!face) return nullptr;
    // Expired entries are swept only when the map holds more than 256 of them. Live entries stay,
    // so the map can stay above 256.
    if (cache.size() > 256) {
        for (auto it = cache.begin(); it != cache.end();) it = it->second.expired() ? cache.erase(it) : std::next(it);
    }
    cache[std::move(key)] = face;
    return face;
}

std::shared_ptr<CanvasFace> CanvasFace::create(const std::string& path, int faceIndex, int32_t pixelSize, bool bold) {
    FontFreeTypeLibrary* library = FontFreeTypeLibrary::getInstance();
    if (library == nullptr) return nullptr;
    std::shared_ptr<const Data> bytes = library->fontData(path);
    if (!bytes || bytes->getSize() <= 0) return nullptr;
    ++s_facesOpened;
    auto result = std::make_shared<CanvasFace>();
    // FreeType reads glyphs from this memory for the face's whole life, so `bytes` is kept in the
    // face below. On failure the pointer is reset so the destructor does not close a face that was
    // never made.
    if (FT_New_Memory_Face(library->library(), bytes->getBytes(), bytes->getSize(), faceIndex, &result->face) != 0) {
        result->face = nullptr;
        return nullptr;
    }
    result->bytes = std::move(bytes);
    result->path = path;
    // Unicode is preferred. A face without a Unicode map falls back to its first map, so has() and
    // load() still query something.
    if (FT_Select_Charmap(result->face, FT_ENCODING_UNICODE) != 0 && result->face->num_charmaps > 0) {
        FT_Set_Charmap(result->face, result->face->charmaps[0]);
    }
    // Returning here drops `result`, and its destructor closes the face already opened.
    if (FT_Set_Pixel_Sizes(result->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return nullptr;
    // Synthetic bold only when bold is asked for and the face is not already a bold style.
    result->embolden = bold && (result->face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
    const FT_Size_Metrics& m = result->face->size->metrics;
    // Metrics are in 26.6 fixed point and the descender is negative. For example, ascender 960 and
    // descender -256 give ascent 15 and height (1216 >> 6) = 19 pixels.
    result->ascent = static_cast<int32_t>(m.ascender >> 6);
    result->height = static_cast<int32_t>((m.ascender - m.descender) >> 6);
    return result;
}

// A selected font: its own face, then the system's fallback faces for its
// family, each opened the first time a character needs it. Which face draws
// a character is remembered, so text drawn again opens and asks nothing.
class CanvasFont {
public:
    // `_faces` is sized from `_fallbacks`, which works only because `_fallbacks` is declared, and
    // so initialised, before `_faces`. Every fallback slot starts empty.
    CanvasFont(std::shared_ptr<CanvasFace> primary, std::shared_ptr<const font_platform::FallbackFonts> fallbacks,
               int32_t pixelSize, bool bold)
        : _primary(std::move(primary)),
          _fallbacks(std::move(fallbacks)),
          _faces(_fallbacks ? _fallbacks->size() : 0),
          _pixelSize(pixelSize),
          _bold(bold) {
        // ASCII choices live in a flat array; each starts unknown and is filled on first use.
        _ascii.fill(kUnknown);
    }

    const CanvasFace& primary() const { return *_primary; }
    // The face that draws `c`: the font's own when it has the glyph, else
    // the first fallback face that has it; null when no face has it.
    const CanvasFace* faceFor(char32_t c) {
        // Clearing only forgets which face was chosen for each character. Faces already opened
        // stay in `_faces`, so choosing again opens nothing.
        if (c >= _ascii.size() && _others.size() >= kMaxRemembered) {
            _others.clear();  // hostile text cannot grow it without end
        }
        // emplace inserts kUnknown only for a character not yet seen; an existing choice is kept
        // and returned by reference.
        int32_t& slot = c < _ascii.size() ? _ascii[c] : _others.emplace(c, kUnknown).first->second;
        if (slot == kUnknown) slot = choose(c);
        if (slot == kNoFace) return nullptr;
        // Non-negative slots are fallback indices into `_faces`.
        return slot == kPrimary ? _primary.get() : _faces[static_cast<size_t>(slot)].get();
    }

private:
    // The sentinels are negative so that any non-negative value can be a fallback index.
    static constexpr int32_t kUnknown = -3;
    static constexpr int32_t kNoFace = -2;
    static constexpr int32_t kPrimary = -1;
    static constexpr size_t kMaxRemembered = 1 << 16;

    int32_t choose(char32_t c) {
        if (_primary->has(c)) return kPrimary;
        if (!_fallbacks) return kNoFace;
        // find walks the fallback list in order, returning each index whose character set claims
        // `c`, so the first listed face that truly has the glyph wins.
        for (size_t i = _fallbacks->find(c); i != font_platform::FallbackFonts::kNone; i = _fallbacks->find(c, i + 1)) {
            // `_failed` stops a face that could not be opened from being retried for every later
            // character.
            if (!_faces[i] && !_failed.count(i)) {
                const font_platform::FontFile& file = _fallbacks->file(i);
                _faces[i] = CanvasFace::open(file.path, file.faceIndex, _pixelSize, _bold);
                if (!_faces[i]) _failed.insert(i);
            }
            // The character set may promise what the face's character map lacks.
            if (_faces[i] && _faces[i]->has(c)) return static_cast<int32_t>(i);
        }
        return kNoFace;
    }

    std::shared_ptr<CanvasFace> _primary;
    std::shared_ptr<const font_platform::FallbackFonts> _fallbacks;
    std::vector<std::shared_ptr<CanvasFace>> _faces;  // by fallback index, opened on demand
    std::unordered_set<size_t> _failed;
    std::array<int32_t, 128> _ascii;
    std::unordered_map<char32_t, int32_t> _others;
    int32_t _pixelSize;
    bool _bold;
};

namespace {

// A float coordinate as an integer part that later arithmetic cannot overflow.
int32_t toPixel(float value) {
    // NaN compares unequal to itself and maps to 0. Other values are clamped to ±1e8 and truncated
    // toward zero, so -2.7 gives -2.
    if (!(value == value)) return 0;
    const float limit = 1.0e8f;
    return static_cast<int32_t>(std::max(-limit, std::min(limit, value)));
}

// The integer parts of a start and a length, as a span clipped to [0, limit).
void clipSpan(float start, float length, int32_t limit, int64_t* from, int64_t* to) {
    // Worked example: start 10.7, length 5.9, limit 12 gives a = 10, b = 15, and the span [10,
    // 12). Start -3.2 with length 5 gives [0, 2). A negative or NaN length leaves the span empty.
    const double a = std::trunc(static_cast<double>(start));
    const double b = a + std::trunc(static_cast<double>(length));
    const double lo = std::max(0.0, a);
    const double hi = std::min(static_cast<double>(limit), b);
    if (!(lo < hi)) {
        *from = *to = 0;
        return;
    }
    *from = static_cast<int64_t>(lo);
    *to = static_cast<int64_t>(hi);
}

float clamp01(float v) {
    // NaN fails the comparison and becomes 0, like any non-positive value.
    if (!(v > 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Walks the text's glyphs with the pen starting at 0: runs of characters
// that share a face take that face's kerning; a character no face has is
// skipped (neither drawn nor measured). `onGlyph(face, pen)` sees each glyph
// loaded in its face's slot (rendered when `render`). Stops once the pen is
// past `stopAt`. Answers the pen's end.
template <typename Glyph>
int64_t walkGlyphs(CanvasFont& font, const std::u32string& codes, bool render, int64_t stopAt, Glyph onGlyph) {
    int64_t pen = 0;
    const CanvasFace* previous = nullptr;
    char32_t previousCode = 0;
    for (const char32_t c : codes) {
        // The check comes before each glyph, so with stopAt = INT64_MAX the whole text is walked.
        if (pen > stopAt) break;
        const CanvasFace* face = font.faceFor(c);
        // `previous` is left unchanged here, so the glyphs on either side of a skipped character
        // still kern against each other when they share a face.
        if (face == nullptr) continue;
        if (face == previous) pen += face->kerning(previousCode, c);
        previous = face;
        previousCode = c;
        // A glyph that fails to load has already become `previous` but adds no advance.
        if (!face->load(c, render)) continue;
        onGlyph(*face, pen);
        // The advance is in 26.6 fixed point, truncated to whole pixels.
        pen += face->face->glyph->advance.x >> 6;
    }
    return pen;
}

// The font for a selection, made once: the last few selections stay ready,
// so a game switching between its fonts every frame opens nothing again.
std::shared_ptr<CanvasFont> fontFor(const std::string& file, const std::string& family, int32_t pixelSize,
                                    bool bold) {
    static constexpr size_t kKept = 16;
    static std::vector<std::pair<std::string, std::shared_ptr<CanvasFont>>> kept;  // most recent first
    // The NUL separators keep "ab"+"c" apart from "a"+"bc". The size and the 'b' or 'r' flag
    // complete the key.
    std::string key = file;
    key.push_back('\0');
    key += family;
    key.push_back('\0');
    key += std::to_string(pixelSize);
    key.push_back(bold ? 'b' : 'r');
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].first == key) {
            const auto at = kept.begin() + static_cast<std::ptrdiff_t>(i);
            // Moves the hit to the front, keeping the list in most-recent-first order.
            std::rotate(kept.begin(), at, at + 1);
            return kept.front().second;
        }
    }
    std::shared_ptr<CanvasFace> face;
    // A registered file is tried at face index 0. When there is none, or it cannot be opened, the
    // system face for the family and weight is used.
    if (!file.empty()) face = CanvasFace::open(file, 0, pixelSize, bold);
    if (!face) {
        const font_platform::FontFile system = font_platform::findFontFile(family, bold);
        face = CanvasFace::open(system.path, system.faceIndex, pixelSize, bold);
    }
    // A failed selection is not kept, so the next request for it tries again.
    if (!face) return nullptr;
    auto font = std::make_shared<CanvasFont>(std::move(face), font_platform::findFallbackFonts(family, bold),
                                             pixelSize, bold);
    kept.insert(kept.begin(), {std::move(key), font});
    // Drops the least recently used font. Its faces close only when no other font still shares
    // them.
    if (kept.size() > kKept) kept.pop_back();
    return font;
}

std::shared_ptr<CanvasFont> defaultFont() {
    return fontFor(std::string(), "sans-serif", CanvasRenderingContext2DImpl::kDefaultFontSize, false);
}

}  // namespace

// `_font` is null when not even the default sans-serif face opens; every drawing and measuring
// method checks for that.
CanvasRenderingContext2DImpl::CanvasRenderingContext2DImpl() : _font(defaultFont()) {}

CanvasRenderingContext2DImpl::~CanvasRenderingContext2DImpl() = default;

std::string CanvasRenderingContext2DImpl::getFontFile() const {
    // The primary face's path, which is a system file when the font came from a family lookup.
    return _font ? _font->primary().path : std::string();
}

int CanvasRenderingContext2DImpl::facesOpened() {
    return s_facesOpened;
}

bool CanvasRenderingContext2DImpl::hasSurface() const {
    // Both sides must be at least 1 and the pixel data must exist; every drawing method returns
    // early otherwise.
    return _bufferWidth >= 1 && _bufferHeight >= 1 && !_data.isNull();
}

bool CanvasRenderingContext2DImpl::recreateBuffer(float width, float height) {
    const auto side = [](float v) -> int32_t {
        // NaN and sides below 1 give 0. Larger values are capped at kMaxSide and truncated, so
        // 99.9 becomes 99.
        if (!(v >= 1.0f)) return 0;
        return static_cast<int32_t>(std::min(v, static_cast<float>(CanvasRenderingContext2D::kMaxSide)));
    };
    const int32_t w = side(width);
    const int32_t h = side(height);
    // Too small a side is not a failure: the buffer and coverage are released and the requested
    // floats are still recorded.
    if (w < 1 || h < 1) {
        _width = width;
        _height = height;
        _bufferWidth = _bufferHeight = 0;
        _data.clear();
        _coverage.clear();
        _coverage.shrink_to_fit();
        _touched = false;
        return true;
    }
    const int64_t pixels = static_cast<int64_t>(w) * h;
    if (pixels > CanvasRenderingContext2D::kMaxPixels) return false;
    // calloc zeroes the buffer, so a new canvas is transparent black.
    auto* bytes = static_cast<unsigned char*>(calloc(static_cast<size_t>(pixels), 4));
    if (bytes == nullptr) return false;
    // Both allocations happen before any member changes, so a failure in either returns false with
    // the old buffer intact.
    std::vector<uint8_t> coverage;
    try {
        coverage.assign(static_cast<size_t>(pixels), 0);
    } catch (const std::bad_alloc&) {
        free(bytes);
        return false;
    }
    _data.adoptBuffer(bytes, static_cast<int32_t>(pixels * 4));
    _coverage = std::move(coverage);
    _touched = false;
    _width = width;
    _height = height;
    _bufferWidth = w;
    _bufferHeight = h;
    return true;
}

void CanvasRenderingContext2DImpl::createCustomFont(const std::string& name, float size, bool bold) {
    _fontName = name;
    // Negative and NaN sizes become 0; others are capped at kMaxFontSize and truncated, so 12.9
    // becomes 12.
    const float clamped = !(size >= 0.0f) ? 0.0f
                                          : std::min(size, static_cast<float>(CanvasRenderingContext2D::kMaxFontSize));
    _fontSize = static_cast<int32_t>(clamped);
    _fontBold = bold;
    std::string file;
    if (!name.empty()) {
        // A name registered by the scripts maps to a file, and the reported name becomes that
        // file's base name without its extension: "fonts/Title.ttf" gives "Title". An unregistered
        // name that is a path keeps only its last component.
        const auto& families = fontFamilyNameMap();
        auto found = families.find(name);
        if (found != families.end()) {
            file = found->second;
            const size_t slash = file.rfind('/');
            std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
            const size_t dot = base.rfind('.');
            if (dot != std::string::npos) base.resize(dot);
            _fontName = base;
        } else {
            const size_t slash = name.rfind('/');
            if (slash != std::string::npos) _fontName = name.substr(slash + 1);
        }
    }
    if (_fontName.size() > 31) _fontName.resize(31);  // the face name's limit
    _customFontFile = file;
    ++_fontCreations;

    // A size of 0 means the default 12 pixels; pixel sizes are never below 1.
    const int32_t pixelSize = std::max(1, _fontSize != 0 ? _fontSize : kDefaultFontSize);
    std::shared_ptr<CanvasFont> font = fontFor(file, _fontName, pixelSize, bold);
    if (!font) {
        char line[512];
        const int n = snprintf(line, sizeof line,
                               "E/jswrapper (276): Failed to create custom font(font name: %s, font "
                               "size: %f), use default font.\n",
                               _fontName.c_str(), static_cast<double>(size));
        // snprintf reports the untruncated length and may report a negative error, so the count is
        // clamped to what the buffer holds.
        writeLogText(LogStream::Err, line, std::min(static_cast<size_t>(std::max(n, 0)), sizeof line - 1));
        // On failure the selection switches to the default font, not to the one selected before.
        _font = defaultFont();
        return;
    }
    _font = std::move(font);
}

void CanvasRenderingContext2DImpl::setFillColor(float r, float g, float b, float a) {
    _fillColor[0] = clamp01(r);
    _fillColor[1] = clamp01(g);
    _fillColor[2] = clamp01(b);
    _fillColor[3] = clamp01(a);
}

void CanvasRenderingContext2DImpl::setStrokeColor(float r, float g, float b, float a) {
    _strokeColor[0] = clamp01(r);
    _strokeColor[1] = clamp01(g);
    _strokeColor[2] = clamp01(b);
    _strokeColor[3] = clamp01(a);
}

void CanvasRenderingContext2DImpl::measureText(const std::string& text, float* width,
                                               float* height) const {
    *width = 0.0f;
    *height = 0.0f;
    if (text.empty() || !_font) return;
    // Measuring never stops early, and fallback faces add their advances. The height is always the
    // primary face's line height.
    const int64_t advance = walkGlyphs(*_font, decodeUtf8Lenient(text), false, INT64_MAX,
                                       [](const CanvasFace&, int64_t) {});
    *width = static_cast<float>(advance);
    *height = static_cast<float>(_font->primary().height);
}

void CanvasRenderingContext2DImpl::touch(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!_touched) {
        // The first touch since the last composite sets the rectangle; later ones grow it to the
        // union. The rectangle is half-open: [x0, x1) by [y0, y1).
        _touchX0 = x0, _touchY0 = y0, _touchX1 = x1, _touchY1 = y1;
        _touched = true;
        return;
    }
    _touchX0 = std::min(_touchX0, x0);
    _touchY0 = std::min(_touchY0, y0);
    _touchX1 = std::max(_touchX1, x1);
    _touchY1 = std::max(_touchY1, y1);
}

void CanvasRenderingContext2DImpl::plot(int32_t x, int32_t y, uint8_t coverage) {
    if (x < 0 || y < 0 || x >= _bufferWidth || y >= _bufferHeight || coverage == 0) return;
    uint8_t& c = _coverage[static_cast<size_t>(y) * _bufferWidth + x];
    // Coverage merges by maximum, so overlapping stamps of a pen line do not build up past full
    // coverage.
    c = std::max(c, coverage);
    touch(x, y, x + 1, y + 1);
}

void CanvasRenderingContext2DImpl::fillText(const std::string& text, float x, float y) {
    if (!hasSurface() || !_font) return;
    const CanvasFace& primary = _font->primary();
    float w = 0.0f, h = static_cast<float>(primary.height);
    // Left-aligned text needs no measuring pass: its width is the pen's end.
    if (_textAlign != 0) measureText(text, &w, &h);
    // Alignment 1 shifts the text left by half its measured width and 2 by the whole width. Any
    // other value leaves x at the left edge.
    if (_textAlign == 1) {
        x -= w / 2.0f;
    } else if (_textAlign == 2) {
        x -= w;
    }
    // Baseline 0 treats y as the top and adds the font size; 1 adds half of it; any other value,
    // including the default 2, keeps y as given.
    if (_textBaseline == 0) {
        y += static_cast<float>(_fontSize);
    } else if (_textBaseline == 1) {
        y += static_cast<float>(_fontSize) / 2.0f;
    }
    // Worked example: y = 50, baseline 0, font size 12, ascent 10 gives y = 52, and the pen
    // baseline below becomes 52 + 10 = 62.
    y -= static_cast<float>(primary.ascent);
    _lastTextWidth = w;
    _lastTextHeight = h;

    // Every face draws on the selected face's baseline.
    const int64_t left = toPixel(x);
    const int64_t baseline = static_cast<int64_t>(toPixel(y)) + primary.ascent;
    // Once the pen passes the buffer's right edge by four maximum font sizes, the rest of the text
    // is not loaded.
    const int64_t stopAt = _bufferWidth + 4LL * CanvasRenderingContext2D::kMaxFontSize - left;
    const int64_t end = walkGlyphs(*_font, decodeUtf8Lenient(text), true, stopAt,
                                   [&](const CanvasFace& face, int64_t pen) {
        const FT_GlyphSlot slot = face.face->glyph;
        // Grey glyphs of every depth (embedded strikes give 1, 2 and 4 bits
        // a pixel) as 8-bit coverage; colour and LCD glyphs are not drawn.
        GlyphCoverageRows coverage;
        if (!glyphCoverageRows(slot->bitmap, _glyphCoverage, coverage) || coverage.top == nullptr) return;
        const int64_t gx = left + pen + slot->bitmap_left;
        const int64_t gy = baseline - slot->bitmap_top;
        const int64_t rows = slot->bitmap.rows;
        const int64_t cols = slot->bitmap.width;
        // The part of the glyph inside the buffer, merged into the coverage
        // row by row.
        const int64_t r0 = std::max<int64_t>(0, -gy), r1 = std::min<int64_t>(rows, _bufferHeight - gy);
        const int64_t c0 = std::max<int64_t>(0, -gx), c1 = std::min<int64_t>(cols, _bufferWidth - gx);
        if (r0 >= r1 || c0 >= c1) return;
        for (int64_t r = r0; r < r1; ++r) {
            uint8_t* out = _coverage.data() + (gy + r) * _bufferWidth + (gx + c0);
            const uint8_t* in = coverage.top + r * coverage.pitch + c0;
            for (int64_t k = 0; k < c1 - c0; ++k) out[k] = std::max(out[k], in[k]);
        }
        touch(static_cast<int32_t>(gx + c0), static_cast<int32_t>(gy + r0), static_cast<int32_t>(gx + c1),
              static_cast<int32_t>(gy + r1));
    });
    // Left-aligned text takes its width from the drawing pass's pen end instead of a separate
    // measure.
    if (_textAlign == 0) _lastTextWidth = static_cast<float>(end);
    composite();
}

void CanvasRenderingContext2DImpl::composite() {
    if (!_touched || !hasSurface()) {
        _touched = false;
        return;
    }
    // All coverage in the touched rectangle is blended in the fill colour, whichever operation
    // produced it.
    const float alpha = _fillColor[3];
    unsigned char* pixels = _data.getBytes();
    for (int32_t y = _touchY0; y < _touchY1; ++y) {
        for (int32_t x = _touchX0; x < _touchX1; ++x) {
            const size_t i = static_cast<size_t>(y) * _bufferWidth + x;
            const uint8_t v = _coverage[i];
            if (v == 0) continue;
            // Zeroing as it goes leaves the layer empty for the next operation.
            _coverage[i] = 0;
            unsigned char* p = pixels + i * 4;
            const float sa = v / 255.0f * alpha;  // source alpha 0-1
            if (sa <= 0.0f) continue;
            // Premultiplied pixels blend as source-over directly: red 1, alpha 1 and coverage 128
            // give sa ≈ 0.502, and a black, empty pixel becomes 128 red.
            if (_premultiply) {
                for (int k = 0; k < 3; ++k) {
                    const float out = _fillColor[k] * sa * 255.0f + p[k] * (1.0f - sa);
                    p[k] = static_cast<unsigned char>(std::min(255.0f, out));
                }
                p[3] = static_cast<unsigned char>(std::min(255.0f, sa * 255.0f + p[3] * (1.0f - sa)));
            } else {
                // Straight alpha needs the combined alpha oa, which is positive here because sa >
                // 0. For example, sa = 0.5 over an empty pixel gives colour 255 and alpha 127.
                const float da = p[3] / 255.0f;
                const float oa = sa + da * (1.0f - sa);
                for (int k = 0; k < 3; ++k) {
                    const float out = (_fillColor[k] * 255.0f * sa + p[k] * da * (1.0f - sa)) / oa;
                    p[k] = static_cast<unsigned char>(std::min(255.0f, out));
                }
                p[3] = static_cast<unsigned char>(std::min(255.0f, oa * 255.0f));
            }
        }
    }
    _touched = false;
}

void CanvasRenderingContext2DImpl::fillRect(float x, float y, float w, float h) {
    if (!hasSurface()) return;
    int64_t x0, x1, y0, y1;
    clipSpan(x, w, _bufferWidth, &x0, &x1);
    clipSpan(y, h, _bufferHeight, &y0, &y1);
    if (x0 >= x1 || y0 >= y1) return;
    for (int64_t py = y0; py < y1; ++py) {
        // Full coverage over the clipped rectangle; the fill colour's alpha is applied when
        // compositing.
        std::memset(_coverage.data() + py * _bufferWidth + x0, 255, static_cast<size_t>(x1 - x0));
    }
    touch(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
          static_cast<int32_t>(y1));
    composite();
}

void CanvasRenderingContext2DImpl::clearRect(float x, float y, float w, float h) {
    if (!hasSurface()) return;
    int64_t x0, x1, y0, y1;
    clipSpan(x, w, _bufferWidth, &x0, &x1);
    clipSpan(y, h, _bufferHeight, &y0, &y1);
    if (x0 >= x1 || y0 >= y1) return;
    // Clearing writes transparent black straight into the pixels, bypassing the coverage layer and
    // the fill colour.
    for (int64_t py = y0; py < y1; ++py) {
        std::memset(_data.getBytes() + (py * _bufferWidth + x0) * 4, 0,
                    static_cast<size_t>(x1 - x0) * 4);
    }
}

void CanvasRenderingContext2DImpl::beginPath() {
    // The line width is truncated and kept within 1 to kMaxFontSize: 0.4 and NaN both give 1.
    _pen.width = std::max<int32_t>(1, toPixel(_lineWidth));
    _pen.width = std::min<int32_t>(_pen.width, CanvasRenderingContext2D::kMaxFontSize);
    _pen.active = true;
}

void CanvasRenderingContext2DImpl::moveTo(float x, float y) {
    // The y axis is flipped against the buffer's height plus the font size: with height 100 and
    // font size 12, y = 30 becomes 82.
    _position = {toPixel(x), toPixel(_height + static_cast<float>(_fontSize) - y)};
}

void CanvasRenderingContext2DImpl::lineTo(float x, float y) {
    const Point to{toPixel(x), toPixel(_height + static_cast<float>(_fontSize) - y)};
    // Draws only between beginPath and stroke; the position always advances.
    if (_pen.active && hasSurface()) drawPenLine(_position, to);
    _position = to;
}

void CanvasRenderingContext2DImpl::drawPenLine(Point from, Point to) {
    // Square-tipped solid pen, no anti-aliasing; only the part near the
    // buffer is walked.
    const int32_t half = _pen.width / 2;
    int64_t x0 = from.x, y0 = from.y;
    const int64_t x1 = to.x, y1 = to.y;
    const int64_t dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
    const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    const int64_t margin = _pen.width + 1;
    // The threshold is well above any span that fits the margin box, so the clipped segment passed
    // to the recursive call never takes this branch again.
    if (std::max(dx, -dy) > 2LL * (static_cast<int64_t>(_bufferWidth) + _bufferHeight) + 4 * margin) {
        // A long line: walk only its part inside the buffer's neighbourhood
        // (parametric clipping of the segment).
        double t0 = 0.0, t1 = 1.0;
        const double fx = static_cast<double>(x0), fy = static_cast<double>(y0);
        const double ddx = static_cast<double>(x1 - x0), ddy = static_cast<double>(y1 - y0);
        const double lo[2] = {-static_cast<double>(margin), -static_cast<double>(margin)};
        const double hi[2] = {static_cast<double>(_bufferWidth + margin),
                              static_cast<double>(_bufferHeight + margin)};
        const double p0[2] = {fx, fy}, d[2] = {ddx, ddy};
        for (int k = 0; k < 2; ++k) {
            if (d[k] == 0.0) {
                // A segment parallel to an axis and outside the box on that axis draws nothing.
                if (p0[k] < lo[k] || p0[k] > hi[k]) return;
                continue;
            }
            double a = (lo[k] - p0[k]) / d[k], b = (hi[k] - p0[k]) / d[k];
            if (a > b) std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
        }
        // t0 > t1 means the segment misses the box entirely.
        if (t0 > t1) return;
        drawPenLine({static_cast<int32_t>(std::lround(fx + ddx * t0)), static_cast<int32_t>(std::lround(fy + ddy * t0))},
                    {static_cast<int32_t>(std::lround(fx + ddx * t1)), static_cast<int32_t>(std::lround(fy + ddy * t1))});
        return;
    }
    for (;;) {
        // Stamps only when the centre is within the margin of the buffer, so steps far outside
        // cost one comparison; plot still checks each pixel's bounds.
        if (x0 > -margin && y0 > -margin && x0 < _bufferWidth + margin && y0 < _bufferHeight + margin) {
            for (int64_t oy = -half; oy < _pen.width - half; ++oy) {
                for (int64_t ox = -half; ox < _pen.width - half; ++ox) {
                    const int64_t px = x0 + ox, py = y0 + oy;
                    if (px >= 0 && py >= 0 && px < _bufferWidth && py < _bufferHeight) {
                        plot(static_cast<int32_t>(px), static_cast<int32_t>(py), 255);
                    }
                }
            }
        }
        if (x0 == x1 && y0 == y1) break;
        // Bresenham's error step: x advances when the doubled error reaches dy and y when it is at
        // most dx, so diagonal steps move both.
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void CanvasRenderingContext2DImpl::stroke() {
    // Pen lines since beginPath wait in the coverage layer until this composite. A fillText or
    // fillRect in between would blend them as well.
    _pen.active = false;
    composite();
}

void CanvasRenderingContext2DImpl::saveContext() {
    if (_saved.size() >= kMaxSavedStates) {
        // The stack itself is left unchanged.
        _savedIndex = 0;  // like a failed save: the next restore fails
        return;
    }
    // Only the font, pen and position are saved; colours, alignment and line width are not.
    _saved.push_back({_font, _pen, _position});
    _savedIndex = _saved.size();
}

void CanvasRenderingContext2DImpl::restoreContext() {
    if (_savedIndex == 0 || _savedIndex > _saved.size()) {
        const char line[] = "D/jswrapper (134): CanvasRenderingContext2DImpl restore context failed.\n";
        writeLogText(LogStream::Out, line, sizeof line - 1);
        return;
    }
    const SavedState& state = _saved[_savedIndex - 1];
    _font = state.font;
    _pen = state.pen;
    _position = state.position;
    // Drops the restored entry and everything above it.
    _saved.resize(_savedIndex - 1);
}

}  // namespace tarvo2d

