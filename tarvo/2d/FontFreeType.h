// TrueType fonts for labels: one font file at one size, rendered one glyph at
// a time with FreeType, as a plain coverage bitmap or as a signed distance
// field (for outlines and bold).
//
// Glyph coverage: FreeType hands out grey glyphs at 8 bits a pixel from its
// rasteriser, and at 1, 2, 4 or 8 bits from a font's embedded bitmap
// strikes (a font made of strikes only has nothing else). `glyphCoverage`
// turns any of them into 8-bit coverage; the labels draw every grey glyph
// through it, and the canvas through `glyphCoverageRows`, which reads an
// 8-bit glyph in place.
//
// `FontFreeTypeLibrary` is the one FreeType library of the process with a
// cache of font-file bytes by path (entries live as long as the process;
// faces read straight from them). `FontFreeType` opens a face over those
// bytes. `GlyphBitmap` is one rendered glyph.
//
// Sizes: a face's size is clamped to [1, kMaxFontSize]; a distance-field
// glyph whose padded bitmap would exceed kMaxDistanceFieldExtent on a side is
// not made, so the per-thread scratch memory of the field stays bounded.
//
// Needs: FreeType, FileUtils (to read font files), the engine log.
// Threads: main thread. The distance-field scratch buffers are per thread.
#pragma once

#include "base/Data.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_Bitmap_ FT_Bitmap;

namespace tarvo2d {

struct LabelLayoutInfo;

// Pixel layouts of glyph bitmaps and atlas frames.
enum class GlyphPixelMode : uint8_t { Unknown = 0, A8 = 1, RGB = 2, RGBA = 3 };
// Bytes per pixel of a mode (0 for Unknown).
int glyphBytesPerPixel(GlyphPixelMode mode);

// A rectangle in float pixels (y down for glyphs).
struct GlyphRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// One rendered glyph: `pixels` holds height rows of width x bytes-per-pixel
// bytes, top row first.
struct GlyphBitmap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t padding = 0;  // pixels added on each side (distance fields)
    std::vector<uint8_t> pixels;
    GlyphRect rect;  // x = bearing x, y = -bearing y, width, height
    int32_t xAdvance = 0;
    GlyphPixelMode pixelMode = GlyphPixelMode::Unknown;
};

class FontFreeTypeLibrary {
public:
    // The shared library, created on first use; null when FreeType fails.
    static FontFreeTypeLibrary* getInstance();

    FT_Library library() const { return _library; }
    // The bytes of the font file at `path` (read once, then cached); a null
    // pointer when the file cannot be read.
    std::shared_ptr<const Data> fontData(const std::string& path);
    // Drops the cached bytes of `path` (faces open on them keep their copy):
    // the next use reads the file again.
    void forgetFontData(const std::string& path) { _fontData.erase(path); }

    ~FontFreeTypeLibrary();
    FontFreeTypeLibrary(const FontFreeTypeLibrary&) = delete;
    FontFreeTypeLibrary& operator=(const FontFreeTypeLibrary&) = delete;

private:
    FontFreeTypeLibrary();
    FT_Library _library = nullptr;
    std::unordered_map<std::string, std::shared_ptr<const Data>> _fontData;
};

class FontFreeType {
public:
    static constexpr float kMaxFontSize = 1024.0f;
    static constexpr int32_t kMaxDistanceFieldExtent = 512;

    // `info` is borrowed and may be null; it must outlive the font.
    FontFreeType(const std::string& fontPath, float fontSize, const LabelLayoutInfo* info);
    virtual ~FontFreeType();
    FontFreeType(const FontFreeType&) = delete;
    FontFreeType& operator=(const FontFreeType&) = delete;

    // Opens the face; logs "[error] failed to parse font <path>" when the
    // bytes are no font. False on any failure.
    bool loadFont();
    bool isLoaded() const { return _face != nullptr; }

    // Kerning between two characters in whole pixels (0 without).
    int getKerning(char32_t left, char32_t right) const;
    // Per-character kerning of `text` (entry 0 is 0); empty when the face
    // has no kerning.
    std::vector<int> getHorizontalKerning(const std::u32string& text) const;
    // The glyph of `codePoint`; null when it cannot be rendered (or, as a
    // distance field, would exceed the extent cap).
    std::shared_ptr<GlyphBitmap> getGlyph(char32_t codePoint, bool distanceField) const;

    float getFontSize() const { return _fontSize; }
    float getLineHeight() const { return _lineHeight; }
    const std::string& getFontPath() const { return _fontPath; }

private:
    const LabelLayoutInfo* _info;
    float _fontSize;
    float _lineHeight = 0.0f;
    std::string _fontPath;
    std::shared_ptr<const Data> _fontData;
    FT_Face _face = nullptr;
};

// Copies `rows` rows of `rowBytes` bytes from a bitmap whose rows lie `pitch`
// bytes apart (negative pitch: rows are stored bottom row first, the top row
// at buffer + |pitch| x (rows - 1)) into `out`, top row first, tightly packed.
// False (out untouched) when |pitch| < rowBytes or buffer is null with rows.
bool copyBitmapRows(const uint8_t* buffer, int32_t rows, int32_t rowBytes, int32_t pitch,
                    std::vector<uint8_t>& out);

// The 8-bit coverage of a FreeType glyph bitmap of grey levels, `rows` x
// `width` bytes, top row first, into `out`: 1-bit pixels become 0 or 255,
// 2- and 4-bit levels are scaled to 0-255 (x 85, x 17); 8-bit levels stay as
// they are, or are scaled likewise when the bitmap holds fewer levels
// (num_grays, as emboldening leaves a 2- or 4-bit glyph), a level above the
// top one counting as full. The bitmap's rows lie |pitch| bytes apart,
// padded (negative pitch: bottom row first). False, `out` untouched, for a
// bitmap of any other pixel mode (LCD, colour, none or unknown), with rows
// shorter than its width needs, or with pixels and no buffer.
bool glyphCoverage(const FT_Bitmap& bitmap, std::vector<uint8_t>& out);

// The same coverage as rows to read in place: the top row and the distance
// in bytes from one row to the next (`bitmap.rows` rows of `bitmap.width`
// bytes). An 8-bit bitmap of 256 levels is its own coverage and is not
// copied: the rows are FreeType's and stay valid until the glyph slot is
// loaded again. Any other grey bitmap is converted into `scratch` (its
// memory reused), which the rows then point into. `top` is null for an
// empty bitmap. False, as for glyphCoverage, for what is no grey bitmap.
struct GlyphCoverageRows {
    const uint8_t* top = nullptr;
    int64_t pitch = 0;
};
bool glyphCoverageRows(const FT_Bitmap& bitmap, std::vector<uint8_t>& scratch, GlyphCoverageRows& rows);

// The padding of a distance-field glyph of w x h coverage pixels.
int32_t distanceFieldPadding(int32_t w, int32_t h);

// The signed distance field of a w x h coverage bitmap with `padding` pixels
// on each side: (w + 2p) x (h + 2p) bytes, 128 on the edge, above 128 inside,
// towards 0 outside. False when the padded size exceeds the extent cap or
// memory fails.
bool makeDistanceField(const uint8_t* coverage, int32_t w, int32_t h, int32_t padding,
                       std::vector<uint8_t>& out);

}  // namespace tarvo2d
