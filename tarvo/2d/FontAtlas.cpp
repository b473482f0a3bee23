/*
 * Packs rendered glyph bitmaps into fixed-size pages of pixels and hands each page to the GPU as a
 * texture. FontAtlasFrame keeps a CPU copy of one page and places glyphs left to right in rows, 2
 * pixels apart. It records which band of rows changed, so getTexture uploads only that band, or
 * the whole page after a reset. FontAtlas maps each code point to a letter definition holding its
 * normalised texture rectangle and the index of its page. getLetter renders a missing glyph
 * through the font, and addLetter moves to a fresh page when the current one has no room, keeping
 * the full page in _fullFrames under its old index.
 */
#include "2d/FontAtlas.h"

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/Texture2D.h"

#include <algorithm>
#include <cstring>

namespace tarvo2d {

namespace {

// GL format of a pixel mode (0 when none).
GLenum glFormatOf(GlyphPixelMode mode) {
    switch (mode) {
        case GlyphPixelMode::A8: return GL_ALPHA;
        case GlyphPixelMode::RGB: return GL_RGB;
        case GlyphPixelMode::RGBA: return GL_RGBA;
        // Unknown and any other mode map to 0, which getTexture treats as having no texture.
        default: return 0;
    }
}

}  // namespace

FontAtlasFrame::~FontAtlasFrame() {
    // The frame owns one reference to the texture that getTexture created, and gives it back here.
    if (_texture != nullptr) _texture->release();
}

void FontAtlasFrame::reset(GlyphPixelMode mode, int32_t width, int32_t height) {
    _rowHeight = 0;
    _pixelMode = mode;
    _width = std::max(0, width);
    _height = std::max(0, height);
    // The first row starts 2 pixels below the top edge, the same gap kept between glyphs.
    _cursorY = 2;
    // One byte per channel, so a 1024 x 1024 A8 page takes 1,048,576 bytes and RGBA four times
    // that; a mode with 0 bytes per pixel leaves the buffer empty, and append then returns
    // kInvalid.
    _pixels.assign(static_cast<size_t>(_width) * _height * glyphBytesPerPixel(mode), 0);
    _dirtyRect = GlyphRect();
    // A texture made before holds old pixels: upload the whole page next time.
    _dirtyFlags = _texture != nullptr ? kDirtyAll : 0;
}

int FontAtlasFrame::append(int32_t w, int32_t h, const uint8_t* pixels, GlyphRect& out) {
    const int bpp = glyphBytesPerPixel(_pixelMode);
    // Zero-width or zero-height glyphs pass with null pixels and take a slot of no size; only a
    // non-empty glyph must bring pixels.
    if (w < 0 || h < 0 || bpp == 0 || (w > 0 && h > 0 && pixels == nullptr)) return kInvalid;
    // Each glyph reserves 2 extra pixels on each axis for the gap; the 64-bit sums keep w + 2 from
    // overflowing.
    const int64_t needW = static_cast<int64_t>(w) + 2;
    const int64_t needH = static_cast<int64_t>(h) + 2;
    // First try the rest of the current row; if the glyph doesn't fit there, try a new row below
    // the tallest glyph of this one.
    if (!(_width - _cursorX >= needW && _height - _cursorY >= needH)) {
        // The new row begins at _cursorY + _rowHeight + 2, so the room left is height - rowHeight
        // - cursorY; e.g. height 1024, cursorY 980, rowHeight 30 leave 14, so a glyph 13 pixels
        // tall (needH 15) gets kNoRoom.
        if (_width < needW || _height - _rowHeight - _cursorY < needH) return kNoRoom;
        _cursorX = 2;
        _cursorY += _rowHeight + 2;
        _rowHeight = 0;
    }
    const size_t rowBytes = static_cast<size_t>(w) * bpp;
    // A glyph of no width copies nothing (its pixels may be null).
    for (int32_t y = 0; rowBytes > 0 && y < h; ++y) {
        // The destination is (row x page width + column) x bytes per pixel; source rows are
        // tightly packed, rowBytes apart.
        uint8_t* dst = _pixels.data() +
                       (static_cast<size_t>(_cursorY + y) * _width + _cursorX) * bpp;
        std::memcpy(dst, pixels + y * rowBytes, rowBytes);
    }
    const GlyphRect placed{static_cast<float>(_cursorX), static_cast<float>(_cursorY),
                           static_cast<float>(w), static_cast<float>(h)};
    // While rows are already dirty, the rectangle grows to the bounding box of both; e.g. dirty y
    // 2 height 20 plus a glyph at y 40 height 10 gives y 2 height 48.
    if (_dirtyFlags & kDirtyRows) {
        const float left = std::min(_dirtyRect.x, placed.x);
        const float top = std::min(_dirtyRect.y, placed.y);
        const float right = std::max(_dirtyRect.x + _dirtyRect.width, placed.x + placed.width);
        const float bottom = std::max(_dirtyRect.y + _dirtyRect.height, placed.y + placed.height);
        _dirtyRect = GlyphRect{left, top, right - left, bottom - top};
    } else {
        _dirtyRect = placed;
    }
    _dirtyFlags |= kDirtyRows;
    out = placed;
    // The row height tracks the tallest glyph so the next row starts below all of them.
    _rowHeight = std::max(_rowHeight, h);
    _cursorX += w + 2;
    return kPlaced;
}

renderer::Texture2D* FontAtlasFrame::getTexture() {
    const GLenum format = glFormatOf(_pixelMode);
    // Texture option sizes are 16-bit, so a side above 65535 cannot be described and yields null,
    // as does an empty page or a mode with no GL format.
    if (format == 0 || _width <= 0 || _height <= 0 || _width > 0xFFFF || _height > 0xFFFF) {
        return nullptr;
    }
    if (_texture == nullptr) {
        // The first texture is built from the whole pixel buffer, so nothing is left dirty once it
        // exists.
        renderer::DeviceGraphics* device = renderer::DeviceGraphics::getInstance();
        if (device == nullptr) return nullptr;
        renderer::Texture::Options options;
        options.width = static_cast<uint16_t>(_width);
        options.height = static_cast<uint16_t>(_height);
        options.glFormat = format;
        options.glInternalFormat = format;
        options.glType = GL_UNSIGNED_BYTE;
        // Bits per pixel: 8 for A8, 24 for RGB, 32 for RGBA.
        options.bpp = static_cast<uint8_t>(glyphBytesPerPixel(_pixelMode) * 8);
        options.images.push_back(
            {_pixels.data(), static_cast<uint32_t>(_pixels.size())});
        auto* texture = new renderer::Texture2D();
        if (!texture->init(device, options)) {
            // On failure _texture stays null, so the next call tries to create it again.
            texture->release();
            return nullptr;
        }
        _texture = texture;
        _dirtyFlags = 0;
        return _texture;
    }
    const int bpp = glyphBytesPerPixel(_pixelMode);
    // kDirtyAll comes from reset on a frame that already has a texture and resends the whole
    // buffer.
    if (_dirtyFlags & kDirtyAll) {
        renderer::Texture::ImageOption image;
        image.data = _pixels.data();
        image.length = static_cast<uint32_t>(_pixels.size());
        image.width = static_cast<uint16_t>(_width);
        image.height = static_cast<uint16_t>(_height);
        _texture->updateImage(image);
    } else if (_dirtyFlags & kDirtyRows) {
        // Only whole rows are sent, the full page width from the dirty top down, which keeps the
        // bytes one contiguous slice of the buffer; e.g. dirty y 40 height 12 on a 1024-wide A8
        // page sends 12288 bytes from offset 40960.
        const int32_t top = static_cast<int32_t>(_dirtyRect.y);
        const int32_t rows = static_cast<int32_t>(_dirtyRect.height);
        // A band outside the page is skipped, yet the flags are still cleared below.
        if (rows > 0 && top >= 0 && top + rows <= _height) {
            renderer::Texture::SubImageOption sub;
            sub.x = 0;
            sub.y = static_cast<uint16_t>(top);
            sub.width = static_cast<uint16_t>(_width);
            sub.height = static_cast<uint16_t>(rows);
            sub.data = _pixels.data() + static_cast<size_t>(top) * _width * bpp;
            sub.length = static_cast<uint32_t>(static_cast<size_t>(rows) * _width * bpp);
            _texture->updateSubImage(sub);
        }
    }
    // With the flags clear, the next append starts a fresh dirty rectangle instead of growing the
    // old one.
    _dirtyFlags = 0;
    return _texture;
}

// ---------------------------------------------------------------------------

FontAtlas::FontAtlas(GlyphPixelMode mode, int32_t width, int32_t height, bool distanceField)
    : _width(width), _height(height), _pixelMode(mode), _distanceField(distanceField) {}

FontAtlas::~FontAtlas() = default;

void FontAtlas::init() {
    // An existing frame is reused, so its texture survives; reset then marks it for a full upload.
    if (!_currentFrame) _currentFrame = std::make_unique<FontAtlasFrame>();
    _currentFrame->reset(_pixelMode, _width, _height);
    _letters.clear();
}

const FontLetterDefinition* FontAtlas::getLetter(char32_t codePoint, const FontFreeType* font) {
    auto found = _letters.find(codePoint);
    if (found != _letters.end()) return &found->second;
    if (font == nullptr) return nullptr;
    // The glyph is rendered in the atlas's own distance-field setting, so all letters of one atlas
    // match.
    std::shared_ptr<GlyphBitmap> glyph = font->getGlyph(codePoint, _distanceField);
    if (!glyph || !addLetter(codePoint, *glyph)) return nullptr;
    // Returned pointers stay valid as more letters are added, since unordered_map does not move
    // its elements on insertion; init clears them all.
    found = _letters.find(codePoint);
    return found != _letters.end() ? &found->second : nullptr;
}

bool FontAtlas::prepareLetters(const std::u32string& text, const FontFreeType* font) {
    bool all = true;
    for (char32_t c : text) {
        // It keeps going after a failure, so every letter that can be added is added.
        if (getLetter(c, font) == nullptr) all = false;
    }
    return all;
}

bool FontAtlas::addLetter(char32_t codePoint, const GlyphBitmap& glyph) {
    // A duplicate code point keeps its first placement and counts as success.
    if (_letters.count(codePoint) != 0) return true;
    if (!_currentFrame) init();
    // A mode mismatch only matters for glyphs with pixels; an empty glyph of any mode gets a slot
    // of no size.
    if (glyph.pixelMode != _pixelMode && glyph.width > 0 && glyph.height > 0) return false;
    const size_t needed = static_cast<size_t>(std::max(0, glyph.width)) *
                          static_cast<size_t>(std::max(0, glyph.height)) *
                          glyphBytesPerPixel(_pixelMode);
    // The pixel buffer must hold at least width x height x bytes per pixel, the amount append
    // reads.
    if (glyph.pixels.size() < needed) return false;
    GlyphRect placed;
    int result = _currentFrame->append(glyph.width, glyph.height, glyph.pixels.data(), placed);
    if (result == FontAtlasFrame::kNoRoom) {
        auto fresh = std::make_unique<FontAtlasFrame>();
        fresh->reset(_pixelMode, _width, _height);
        // Only a glyph that fits an empty frame moves on to a new one.
        result = fresh->append(glyph.width, glyph.height, glyph.pixels.data(), placed);
        if (result != FontAtlasFrame::kPlaced) return false;
        // The full frame lands in _fullFrames at the position equal to the old _currentIndex, so
        // getFrame finds it under the index its letters recorded.
        _fullFrames.push_back(std::move(_currentFrame));
        _currentFrame = std::move(fresh);
        ++_currentIndex;
    }
    // kInvalid from the first append ends here.
    if (result != FontAtlasFrame::kPlaced) return false;
    FontLetterDefinition letter;
    letter.valid = true;
    letter.frameIndex = _currentIndex;
    letter.xAdvance = static_cast<float>(glyph.xAdvance);
    letter.rect = glyph.rect;
    letter.padding = glyph.padding;
    // The texture rectangle grows by half a pixel on each side into the gap; e.g. a glyph at x 2
    // width 10 on a 1024-wide page gets u = 1.5/1024 and texWidth = 11/1024.
    letter.u = (placed.x - 0.5f) / static_cast<float>(_width);
    letter.v = (placed.y - 0.5f) / static_cast<float>(_height);
    letter.texWidth = (placed.width + 1.0f) / static_cast<float>(_width);
    letter.texHeight = (placed.height + 1.0f) / static_cast<float>(_height);
    _letters.emplace(codePoint, letter);
    return true;
}

FontAtlasFrame* FontAtlas::getFrame(int32_t index) {
    // The current index is checked first because the current frame is not in _fullFrames.
    if (index == _currentIndex) return _currentFrame.get();
    if (index < 0 || index >= static_cast<int32_t>(_fullFrames.size())) return nullptr;
    return _fullFrames[static_cast<size_t>(index)].get();
}

}  // namespace tarvo2d
