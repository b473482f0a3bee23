/*
 * Loads font files through FreeType, renders single glyphs into tightly packed pixel buffers, and
 * can turn a glyph's coverage into a signed distance field. FontFreeTypeLibrary holds one FreeType
 * library for the process and caches font file bytes by path, so faces of one file share a buffer;
 * each FontFreeType keeps that buffer alive in _fontData for its memory face. loadFont must
 * succeed before getGlyph or the kerning calls return anything. getGlyph converts FreeType's
 * bitmap, with grey depths becoming 8-bit coverage and LCD or BGRA rows copied as they are. It
 * then returns that bitmap, or pads it and combines two distance transforms, outside and inside
 * the shape, into one byte per pixel.
 */
#include "2d/FontFreeType.h"

#include "2d/LabelLayoutInfo.h"
#include "platform/FileUtils.h"
#include "platform/Log.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <new>

namespace tarvo2d {

// A result of 0 marks a mode whose pixels cannot be stored; callers reject it.
int glyphBytesPerPixel(GlyphPixelMode mode) {
    switch (mode) {
        case GlyphPixelMode::A8: return 1;
        case GlyphPixelMode::RGB: return 3;
        case GlyphPixelMode::RGBA: return 4;
        default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Library and font-data cache

FontFreeTypeLibrary* FontFreeTypeLibrary::getInstance() {
    // The lambda runs once, on the first call; if FreeType fails to start, null is kept and
    // returned for the rest of the process.
    static FontFreeTypeLibrary* instance = [] {
        auto* library = new FontFreeTypeLibrary();
        if (library->_library == nullptr) {
            delete library;
            return static_cast<FontFreeTypeLibrary*>(nullptr);
        }
        return library;
    }();
    return instance;
}

FontFreeTypeLibrary::FontFreeTypeLibrary() {
    // A failed start leaves the handle null, which getInstance checks to discard the object.
    if (FT_Init_FreeType(&_library) != 0) {
        _library = nullptr;
    }
}

FontFreeTypeLibrary::~FontFreeTypeLibrary() {
    if (_library != nullptr) FT_Done_FreeType(_library);
}

std::shared_ptr<const Data> FontFreeTypeLibrary::fontData(const std::string& path) {
    auto found = _fontData.find(path);
    // Every face of one path gets the same bytes; entries are never removed here, so a loaded file
    // stays in memory, which a memory face needs for as long as it lives.
    if (found != _fontData.end()) return found->second;
    Data bytes = FileUtils::getInstance()->getDataFromFile(path);
    // An unreadable file is not cached, so a later call reads it again.
    if (bytes.isNull()) return nullptr;
    auto shared = std::make_shared<const Data>(std::move(bytes));
    _fontData.emplace(path, shared);
    return shared;
}

// ---------------------------------------------------------------------------
// Font

namespace {

float clampFontSize(float size) {
    // Comparisons with NaN are false, so NaN, zero and negative sizes all become 1.
    if (!(size >= 1.0f)) return 1.0f;  // NaN too
    return std::min(size, FontFreeType::kMaxFontSize);
}

// The bits a pixel of FreeType's grey pixel modes (0 for the others).
int greyBitsOf(unsigned char ftMode) {
    switch (ftMode) {
        case FT_PIXEL_MODE_MONO: return 1;
        case FT_PIXEL_MODE_GRAY2: return 2;
        case FT_PIXEL_MODE_GRAY4: return 4;
        case FT_PIXEL_MODE_GRAY: return 8;
        default: return 0;
    }
}

// Grey glyphs of every depth become 8-bit coverage (glyphCoverage).
GlyphPixelMode pixelModeOf(unsigned char ftMode) {
    // Grey bitmaps of 1, 2, 4 or 8 bits all become A8, since glyphCoverage expands them to one
    // byte.
    if (greyBitsOf(ftMode) != 0) return GlyphPixelMode::A8;
    switch (ftMode) {
        case FT_PIXEL_MODE_LCD: return GlyphPixelMode::RGB;
        case FT_PIXEL_MODE_BGRA: return GlyphPixelMode::RGBA;
        default: return GlyphPixelMode::Unknown;
    }
}

}  // namespace

FontFreeType::FontFreeType(const std::string& fontPath, float fontSize,
                           const LabelLayoutInfo* info)
    : _info(info), _fontSize(clampFontSize(fontSize)), _fontPath(fontPath) {}

FontFreeType::~FontFreeType() {
    if (_face != nullptr) FT_Done_Face(_face);
}

bool FontFreeType::loadFont() {
    // A loaded face is kept, so repeated calls cost nothing.
    if (_face != nullptr) return true;
    FontFreeTypeLibrary* library = FontFreeTypeLibrary::getInstance();
    if (library == nullptr) return false;
    _fontData = library->fontData(_fontPath);
    if (!_fontData || _fontData->getSize() <= 0) {
        tarvo2d::log("[error] failed to parse font %s", _fontPath.c_str());
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library->library(), _fontData->getBytes(), _fontData->getSize(), 0,
                           &face) != 0) {
        tarvo2d::log("[error] failed to parse font %s", _fontPath.c_str());
        return false;
    }
    // Without a Unicode charmap, only the first charmap that has an encoding is tried; if it
    // cannot be selected, the font is rejected.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        bool selected = false;
        for (int i = 0; i < face->num_charmaps; ++i) {
            if (face->charmaps[i]->encoding != FT_ENCODING_NONE) {
                selected = FT_Select_Charmap(face, face->charmaps[i]->encoding) == 0;
                break;
            }
        }
        if (!selected) {
            FT_Done_Face(face);
            return false;
        }
    }
    // FreeType sizes are 26.6 fixed point, so 24.0 becomes 1536; at 72 dpi a point equals a pixel.
    const FT_F26Dot6 size = static_cast<FT_F26Dot6>(_fontSize * 64.0f);
    if (FT_Set_Char_Size(face, size, size, 72, 72) != 0) {
        FT_Done_Face(face);
        return false;
    }
    // The descender is negative, so the difference is the full height; e.g. ascender 1472 and
    // descender -384 give 1856 >> 6 = 29 pixels.
    _lineHeight = static_cast<float>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
    _face = face;
    return true;
}

int FontFreeType::getKerning(char32_t left, char32_t right) const {
    if (_face == nullptr) return 0;
    const FT_UInt l = FT_Get_Char_Index(_face, left);
    const FT_UInt r = FT_Get_Char_Index(_face, right);
    // Glyph index 0 means the font lacks the character, and no kerning is applied.
    if (l == 0 || r == 0) return 0;
    FT_Vector kerning;
    if (FT_Get_Kerning(_face, l, r, FT_KERNING_DEFAULT, &kerning) != 0) return 0;
    // Kerning comes in 26.6 units; the shift leaves whole pixels.
    return static_cast<int>(kerning.x >> 6);
}

std::vector<int> FontFreeType::getHorizontalKerning(const std::u32string& text) const {
    std::vector<int> out;
    if (_face == nullptr || !FT_HAS_KERNING(_face) || text.empty()) return out;
    out.resize(text.size(), 0);
    // out[i] holds the kerning between text[i-1] and text[i], so out[0] stays 0.
    for (size_t i = 1; i < text.size(); ++i) out[i] = getKerning(text[i - 1], text[i]);
    return out;
}

std::shared_ptr<GlyphBitmap> FontFreeType::getGlyph(char32_t codePoint, bool distanceField) const {
    if (_face == nullptr) return nullptr;
    // The rendered bitmap lives in the face's glyph slot and is overwritten by the next load,
    // which is why the pixels are copied out below.
    if (FT_Load_Char(_face, codePoint, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT) != 0) return nullptr;
    const FT_GlyphSlot slot = _face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const GlyphPixelMode mode = pixelModeOf(bitmap.pixel_mode);
    const int bpp = glyphBytesPerPixel(mode);
    // LCD bitmaps store three bytes per visible pixel, so a bitmap 30 bytes wide is 10 pixels
    // wide.
    const int32_t width = static_cast<int32_t>(bitmap.width) / std::max(bpp == 3 ? 3 : 1, 1);
    const int32_t rows = static_cast<int32_t>(bitmap.rows);

    auto glyph = std::make_shared<GlyphBitmap>();
    glyph->pixelMode = mode;
    glyph->xAdvance = static_cast<int32_t>(slot->metrics.horiAdvance >> 6);
    glyph->rect.x = static_cast<float>(slot->metrics.horiBearingX >> 6);
    // The bearing is measured upward, so it is negated to keep the rectangle y-down: a glyph
    // rising 12 pixels above the baseline gets y = -12.
    glyph->rect.y = -static_cast<float>(slot->metrics.horiBearingY >> 6);

    std::vector<uint8_t> pixels;
    // An empty glyph, such as a space, carries no pixels but still returns its advance and
    // bearings.
    if (width > 0 && rows > 0 && bpp > 0) {
        const bool copied = mode == GlyphPixelMode::A8
                                ? glyphCoverage(bitmap, pixels)
                                : copyBitmapRows(bitmap.buffer, rows, width * bpp, bitmap.pitch, pixels);
        if (!copied) return nullptr;
    }
    if (!distanceField) {
        glyph->width = width;
        glyph->height = rows;
        glyph->pixels = std::move(pixels);
        glyph->rect.width = static_cast<float>(width);
        glyph->rect.height = static_cast<float>(rows);
        return glyph;
    }
    // Distance fields are built only from A8 coverage; an empty glyph of any mode still gets a
    // padded empty field.
    if (mode != GlyphPixelMode::A8 && !(width == 0 || rows == 0)) return nullptr;
    const int32_t padding = distanceFieldPadding(width, rows);
    std::vector<uint8_t> field;
    if (!makeDistanceField(pixels.data(), width, rows, padding, field)) return nullptr;
    glyph->pixelMode = GlyphPixelMode::A8;
    // The field grows by the padding on each side; e.g. 20 x 30 coverage gets padding 6 and a 32 x
    // 42 field.
    glyph->width = width + 2 * padding;
    glyph->height = rows + 2 * padding;
    glyph->padding = padding;
    glyph->pixels = std::move(field);
    glyph->rect.width = static_cast<float>(glyph->width);
    glyph->rect.height = static_cast<float>(glyph->height);
    return glyph;
}

bool copyBitmapRows(const uint8_t* buffer, int32_t rows, int32_t rowBytes, int32_t pitch,
                    std::vector<uint8_t>& out) {
    if (rows < 0 || rowBytes < 0) return false;
    // The sign of pitch gives the row order and its size the stride; each row must hold at least
    // rowBytes.
    const int64_t stride = pitch < 0 ? -static_cast<int64_t>(pitch) : pitch;
    if (rows > 0 && rowBytes > 0 && (buffer == nullptr || stride < rowBytes)) return false;
    std::vector<uint8_t> copy(static_cast<size_t>(rows) * static_cast<size_t>(rowBytes));
    if (!copy.empty()) {
        // The top row: first in memory for a downward flow, last for an upward one.
        const uint8_t* row = pitch >= 0 ? buffer : buffer + stride * (rows - 1);
        for (int32_t y = 0; y < rows; ++y) {
            std::copy(row, row + rowBytes, copy.begin() + static_cast<size_t>(y) * rowBytes);
            row += pitch;  // pitch is the step from one row to the one below
        }
    }
    out = std::move(copy);
    return true;
}

bool glyphCoverageRows(const FT_Bitmap& bitmap, std::vector<uint8_t>& scratch, GlyphCoverageRows& rows) {
    // Yields a view of 8-bit coverage rows: the bitmap's own memory and pitch when it already has
    // 256 levels, or else converted rows in scratch with pitch equal to the width; the view lasts
    // only as long as that memory.
    const int bits = greyBitsOf(bitmap.pixel_mode);
    if (bits == 0) return false;
    const size_t height = bitmap.rows;
    const size_t width = bitmap.width;
    const int64_t stride = bitmap.pitch < 0 ? -static_cast<int64_t>(bitmap.pitch) : bitmap.pitch;
    // Packed rows round up to whole bytes; a mono bitmap 13 pixels wide needs 2 bytes a row.
    const int64_t rowBytes = (static_cast<int64_t>(width) * bits + 7) / 8;
    if (height > 0 && width > 0 && (bitmap.buffer == nullptr || stride < rowBytes)) return false;
    if (height == 0 || width == 0) {
        rows = GlyphCoverageRows{nullptr, 0};
        return true;
    }
    // The top row: first in memory for a downward flow, last for an upward one.
    const uint8_t* topRow =
        bitmap.pitch >= 0 ? bitmap.buffer : bitmap.buffer + stride * static_cast<int64_t>(height - 1);
    // The top level: every bit set, or the bitmap's own count of levels.
    unsigned top = (1u << bits) - 1;
    // An 8-bit bitmap may use fewer levels; with num_grays 128 the top level is 127.
    if (bits == 8 && bitmap.num_grays >= 2 && bitmap.num_grays < 256) top = bitmap.num_grays - 1u;
    if (top == 255) {
        rows = GlyphCoverageRows{topRow, bitmap.pitch};  // already 8-bit coverage
        return true;
    }
    const auto scaled = [top](unsigned level) {
        // Levels are scaled to 0..255 with rounding; e.g. a 4-bit level 5 of top 15 gives (1275 +
        // 7) / 15 = 85, and mono level 1 gives 255.
        return static_cast<uint8_t>(level >= top ? 255 : (level * 255 + top / 2) / top);
    };
    scratch.resize(height * width);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = topRow + static_cast<int64_t>(y) * bitmap.pitch;
        uint8_t* to = scratch.data() + y * width;
        if (bits == 8) {
            for (size_t x = 0; x < width; ++x) to[x] = scaled(row[x]);
        } else {
            // Pixels packed from the high bits of each byte.
            const unsigned perByte = 8u / static_cast<unsigned>(bits);
            for (size_t x = 0; x < width; ++x) {
                // Pixel x sits shift bits up in byte x / perByte, and top also serves as the mask;
                // e.g. 2-bit pixel 5 is bits 5..4 of byte 1.
                const unsigned shift = 8u - static_cast<unsigned>(bits) * (1u + static_cast<unsigned>(x % perByte));
                to[x] = scaled((row[x / perByte] >> shift) & top);
            }
        }
    }
    // The converted rows are tightly packed, so their pitch is the width.
    rows = GlyphCoverageRows{scratch.data(), static_cast<int64_t>(width)};
    return true;
}

bool glyphCoverage(const FT_Bitmap& bitmap, std::vector<uint8_t>& out) {
    std::vector<uint8_t> converted;
    GlyphCoverageRows rows;
    if (!glyphCoverageRows(bitmap, converted, rows)) return false;
    // When the view points into the converted buffer it is handed over whole, with no copy.
    if (rows.top != nullptr && rows.top == converted.data()) {
        out.swap(converted);
        return true;
    }
    const size_t height = bitmap.rows;
    const size_t width = bitmap.width;
    // Otherwise the bitmap's own 8-bit rows are copied top-down into a packed buffer, following
    // its pitch, which may be negative.
    out.resize(rows.top == nullptr ? 0 : height * width);
    for (size_t y = 0; y < height && rows.top != nullptr; ++y) {
        const uint8_t* row = rows.top + static_cast<int64_t>(y) * rows.pitch;
        std::copy(row, row + width, out.data() + y * width);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Signed distance fields: the anti-aliased Euclidean distance transform
// (Gustavson and Strand, "Anti-aliased Euclidean distance transform", 2011).

int32_t distanceFieldPadding(int32_t w, int32_t h) {
    // The padding is a fifth of the larger side, at least 3; 10 x 12 gives 3 and 40 x 50 gives 10.
    const double larger = std::max(h * 0.2, w * 0.2);
    return std::max(3, static_cast<int32_t>(larger));
}

namespace {

// The weight of the direct neighbours in the gradient below; the diagonal neighbours weigh 1.
constexpr double kSqrt2 = 1.4142136;

struct DistanceScratch {
    std::vector<int16_t> distX, distY;
    std::vector<double> image, gradX, gradY, outside, inside;

    // All buffers are zeroed to n entries; the vectors keep their capacity between calls.
    void prepare(size_t n) {
        for (auto* v : {&distX, &distY}) v->assign(n, 0);
        for (auto* v : {&image, &gradX, &gradY, &outside, &inside}) v->assign(n, 0.0);
    }
};

void computeGradient(const double* img, int w, int h, double* gx, double* gy) {
    for (int i = 1; i < h - 1; ++i) {
        for (int j = 1; j < w - 1; ++j) {
            const int k = i * w + j;
            // Only partly covered pixels get a gradient, and border pixels are skipped so the 3 x
            // 3 neighbourhood stays inside; all others keep what prepare or the caller left.
            if (img[k] > 0.0 && img[k] < 1.0) {
                // A vector of length 0 is left as it is instead of being divided by zero.
                double x = -img[k - w - 1] - kSqrt2 * img[k - 1] - img[k + w - 1] + img[k - w + 1] +
                           kSqrt2 * img[k + 1] + img[k + w + 1];
                double y = -img[k - w - 1] - kSqrt2 * img[k - w] - img[k - w + 1] + img[k + w - 1] +
                           kSqrt2 * img[k + w] + img[k + w + 1];
                double length = x * x + y * y;
                if (length > 0.0) {
                    length = std::sqrt(length);
                    x /= length;
                    y /= length;
                }
                gx[k] = x;
                gy[k] = y;
            }
        }
    }
}

// Distance from the centre of a pixel of coverage `a` to the edge through it,
// with the local gradient (gx, gy).
double edgeDistance(double gx, double gy, double a) {
    // An axis-aligned or missing gradient means a straight edge across the pixel, so the distance
    // is linear: coverage 0.25 gives 0.25.
    if (gx == 0.0 || gy == 0.0) return 0.5 - a;
    double length = std::sqrt(gx * gx + gy * gy);
    if (length > 0.0) {
        gx /= length;
        gy /= length;
    }
    gx = std::fabs(gx);
    gy = std::fabs(gy);
    if (gx < gy) std::swap(gx, gy);
    // After the swap gx >= gy; below coverage a1 the edge cuts off a corner, above 1 - a1 the
    // opposite corner, and between them it crosses the pixel; e.g. a 45 degree gradient and
    // coverage 0.25 give 0.7071 - 0.5 = 0.2071.
    const double a1 = 0.5 * gy / gx;
    if (a < a1) return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
    if (a < 1.0 - a1) return (0.5 - a) * gx;
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

double distanceThrough(const double* img, const double* gxImg, const double* gyImg, int w, int c,
                       int xc, int yc, int xi, int yi) {
    // c's stored offset points back to its nearest edge pixel, found by subtracting it from c.
    const int closest = c - xc - yc * w;
    double a = img[closest];
    const double gx = gxImg[closest];
    const double gy = gyImg[closest];
    a = std::min(1.0, std::max(0.0, a));
    // A pixel with no coverage holds no edge, so this path loses to any real one.
    if (a == 0.0) return 1000000.0;
    const double dx = xi;
    const double dy = yi;
    const double di = std::sqrt(dx * dx + dy * dy);
    // At the edge pixel itself its own gradient gives the edge direction; further away the offset
    // stands in for it.
    const double df = di == 0.0 ? edgeDistance(gx, gy, a) : edgeDistance(dx, dy, a);
    return di + df;
}

void distanceTransform(const double* img, const double* gx, const double* gy, int w, int h,
                       int16_t* distX, int16_t* distY, double* dist) {
    const int n = w * h;
    // Background pixels start far away, partly covered ones at their sub-pixel edge distance, and
    // fully covered ones at 0.
    for (int i = 0; i < n; ++i) {
        distX[i] = 0;
        distY[i] = 0;
        if (img[i] <= 0.0) {
            dist[i] = 1000000.0;
        } else if (img[i] < 1.0) {
            dist[i] = edgeDistance(gx[i], gy[i], img[i]);
        } else {
            dist[i] = 0.0;
        }
    }
    // Only gains above the tolerance count, so rounding noise cannot keep the sweeps repeating.
    constexpr double kEpsilon = 1e-3;
    bool changed = false;
    // Offers pixel i the nearest edge of neighbour c, one step (dx, dy) further.
    auto offer = [&](int i, int c, int dx, int dy, double& old) {
        const int cx = distX[c];
        const int cy = distY[c];
        const int nx = cx + dx;
        const int ny = cy + dy;
        // The neighbour's nearest edge pixel lies one step (dx, dy) further from i, so i is
        // offered that offset.
        const double d = distanceThrough(img, gx, gy, w, c, cx, cy, nx, ny);
        if (d < old - kEpsilon) {
            distX[i] = static_cast<int16_t>(nx);
            distY[i] = static_cast<int16_t>(ny);
            dist[i] = d;
            old = d;
            changed = true;
        }
    };
    // Forward and backward sweeps repeat until no pixel improves; edge paths that bend may need
    // more than one round.
    do {
        changed = false;
        // Downward pass: rows 1..h-1, propagating from above and the left, then from the right.
        for (int y = 1; y < h; ++y) {
            int i = y * w;
            double old = dist[i];
            // The first column has no left neighbour, so only the pixels above are offered; pixels
            // at 0 or below are already at an edge.
            if (old > 0) {
                offer(i, i - w, 0, 1, old);
                if (w > 1) offer(i, i - w + 1, -1, 1, old);
            }
            ++i;
            for (int x = 1; x < w - 1; ++x, ++i) {
                old = dist[i];
                if (old <= 0) continue;
                offer(i, i - 1, 1, 0, old);
                offer(i, i - w - 1, 1, 1, old);
                offer(i, i - w, 0, 1, old);
                offer(i, i - w + 1, -1, 1, old);
            }
            if (w > 1) {
                old = dist[i];
                if (old > 0) {
                    offer(i, i - 1, 1, 0, old);
                    offer(i, i - w - 1, 1, 1, old);
                    offer(i, i - w, 0, 1, old);
                }
            }
            // A right-to-left sweep of the same row then carries edges in from the right.
            i = y * w + w - 2;
            for (int x = w - 2; x >= 0; --x, --i) {
                old = dist[i];
                if (old <= 0) continue;
                offer(i, i + 1, -1, 0, old);
            }
        }
        // Upward pass: rows h-2..0, propagating from below and the right, then from the left.
        for (int y = h - 2; y >= 0; --y) {
            // The upward pass mirrors the downward one, starting at the last column and offering
            // from the row below.
            int i = y * w + w - 1;
            double old = dist[i];
            if (old > 0) {
                offer(i, i + w, 0, -1, old);
                if (w > 1) offer(i, i + w - 1, 1, -1, old);
            }
            --i;
            for (int x = w - 2; x > 0; --x, --i) {
                old = dist[i];
                if (old <= 0) continue;
                offer(i, i + 1, -1, 0, old);
                offer(i, i + w + 1, -1, -1, old);
                offer(i, i + w, 0, -1, old);
                offer(i, i + w - 1, 1, -1, old);
            }
            if (w > 1) {
                old = dist[i];
                if (old > 0) {
                    offer(i, i + 1, -1, 0, old);
                    offer(i, i + w + 1, -1, -1, old);
                    offer(i, i + w, 0, -1, old);
                }
            }
            i = y * w + 1;
            for (int x = 1; x < w; ++x, ++i) {
                old = dist[i];
                if (old <= 0) continue;
                offer(i, i - 1, 1, 0, old);
            }
        }
    } while (changed);
}

}  // namespace

bool makeDistanceField(const uint8_t* coverage, int32_t w, int32_t h, int32_t padding,
                       std::vector<uint8_t>& out) {
    if (w < 0 || h < 0 || padding < 0) return false;
    // Padded sizes are summed in 64 bits so the limit check below cannot be fooled by overflow.
    const int64_t pw = static_cast<int64_t>(w) + 2 * static_cast<int64_t>(padding);
    const int64_t ph = static_cast<int64_t>(h) + 2 * static_cast<int64_t>(padding);
    if (pw > FontFreeType::kMaxDistanceFieldExtent || ph > FontFreeType::kMaxDistanceFieldExtent) {
        return false;
    }
    if (w > 0 && h > 0 && coverage == nullptr) return false;
    const int W = static_cast<int>(pw);
    const int H = static_cast<int>(ph);
    const size_t n = static_cast<size_t>(W) * static_cast<size_t>(H);
    // The scratch buffers live once per thread and are reused, growing to the largest field made
    // there.
    thread_local DistanceScratch scratch;
    try {
        scratch.prepare(n);
        // A field too large to allocate fails the call instead of throwing.
        out.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    double* image = scratch.image.data();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Coverage is placed in the centre of the padded image; the border stays 0.
            image[(y + padding) * W + x + padding] = coverage[y * w + x] / 255.0;
        }
    }
    computeGradient(image, W, H, scratch.gradX.data(), scratch.gradY.data());
    distanceTransform(image, scratch.gradX.data(), scratch.gradY.data(), W, H, scratch.distX.data(),
                      scratch.distY.data(), scratch.outside.data());
    // The first transform measured distances to the shape from outside; the image is inverted so
    // the second measures them from inside.
    for (size_t i = 0; i < n; ++i) {
        // Partly covered pixels above half coverage give negative edge distances, clamped to 0.
        if (scratch.outside[i] < 0.0) scratch.outside[i] = 0.0;
        image[i] = 1.0 - image[i];
        // The second computeGradient writes only partly covered pixels, so the gradients are
        // cleared first.
        scratch.gradX[i] = 0.0;
        scratch.gradY[i] = 0.0;
    }
    computeGradient(image, W, H, scratch.gradX.data(), scratch.gradY.data());
    distanceTransform(image, scratch.gradX.data(), scratch.gradY.data(), W, H, scratch.distX.data(),
                      scratch.distY.data(), scratch.inside.data());
    for (size_t i = 0; i < n; ++i) {
        const double inside = scratch.inside[i] < 0.0 ? 0.0 : scratch.inside[i];
        // The edge maps to 128 and each pixel of distance moves 16 levels: 2 pixels outside gives
        // 96, 3 inside gives 176, and 8 or more pixels either way reach the limits.
        double value = 128.0 - (scratch.outside[i] - inside) * 16.0;
        value = std::min(255.0, std::max(0.0, value));
        // The clamped value is truncated, so 127.9 stores as 127.
        out[i] = static_cast<uint8_t>(value);
    }
    return true;
}

}  // namespace tarvo2d
