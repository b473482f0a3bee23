// Glyph atlases: rendered glyphs packed into single-channel texture pages.
//
// A `FontAtlasFrame` is one page (1024 x 1024 for labels) filled row by row
// with 2 pixels between glyphs; it uploads to its texture only the band of
// rows that changed since the last upload. A `FontAtlas` keeps one letter
// definition per code point and starts a new page when the current one is
// full; pages are never freed while the atlas lives and letters never evicted.
//
// Needs: the graphics device (created on the first `getTexture`), FreeType
// fonts (FontFreeType.h). Threads: main (GL) thread only.
#pragma once

#include "2d/FontFreeType.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo2d {

namespace renderer {
class Texture2D;
}

struct FontLetterDefinition {
    float u = 0.0f;  // texture rectangle, normalised to the frame size
    float v = 0.0f;
    float texWidth = 0.0f;
    float texHeight = 0.0f;
    GlyphRect rect;  // glyph rectangle in pixels (y down)
    int32_t frameIndex = 0;
    float xAdvance = 0.0f;
    int32_t padding = 0;
    bool valid = false;
};

class FontAtlasFrame {
public:
    enum AppendResult : int { kPlaced = 0, kNoRoom = 1, kInvalid = 2 };
    static constexpr int kDirtyRows = 1;
    static constexpr int kDirtyAll = 2;

    FontAtlasFrame() = default;
    virtual ~FontAtlasFrame();
    FontAtlasFrame(const FontAtlasFrame&) = delete;
    FontAtlasFrame& operator=(const FontAtlasFrame&) = delete;

    // Clears the page to zero bytes of the given mode and size.
    void reset(GlyphPixelMode mode, int32_t width, int32_t height);
    // Places a w x h glyph (rows tightly packed, of this frame's mode) and
    // reports where in `out`. kNoRoom when it does not fit in this page.
    int append(int32_t w, int32_t h, const uint8_t* pixels, GlyphRect& out);
    // The page's texture, made on first use, with the changed rows uploaded.
    // Null when there is no graphics device or the mode has no GL format.
    renderer::Texture2D* getTexture();

    int32_t getWidth() const { return _width; }
    int32_t getHeight() const { return _height; }
    GlyphPixelMode getPixelMode() const { return _pixelMode; }
    const std::vector<uint8_t>& getPixels() const { return _pixels; }
    int getDirtyFlags() const { return _dirtyFlags; }
    const GlyphRect& getDirtyRect() const { return _dirtyRect; }

private:
    std::vector<uint8_t> _pixels;
    GlyphRect _dirtyRect;
    int _dirtyFlags = 0;
    int32_t _width = 0;
    int32_t _height = 0;
    int32_t _cursorY = 2;
    int32_t _cursorX = 2;
    int32_t _rowHeight = 0;
    GlyphPixelMode _pixelMode = GlyphPixelMode::A8;
    renderer::Texture2D* _texture = nullptr;  // retained
};

class FontAtlas {
public:
    FontAtlas(GlyphPixelMode mode, int32_t width, int32_t height, bool distanceField);
    virtual ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // Resets the current frame and forgets every letter.
    void init();
    // The letter of `codePoint`; when missing and `font` is given, the glyph
    // is rendered and added first. Null when it cannot be had.
    const FontLetterDefinition* getLetter(char32_t codePoint, const FontFreeType* font);
    // Makes sure every letter of `text` is present; false when any failed.
    bool prepareLetters(const std::u32string& text, const FontFreeType* font);
    // Adds a rendered glyph (true when present already); starts a new frame
    // when the current is full; false when it fits no empty frame either.
    bool addLetter(char32_t codePoint, const GlyphBitmap& glyph);
    // The frame of `index` (the current one for the current index); null when
    // out of range.
    FontAtlasFrame* getFrame(int32_t index);

    int32_t getFrameCount() const { return _currentIndex + 1; }
    bool isDistanceField() const { return _distanceField; }
    int32_t getFrameWidth() const { return _width; }
    int32_t getFrameHeight() const { return _height; }

private:
    std::unordered_map<char32_t, FontLetterDefinition> _letters;
    std::unique_ptr<FontAtlasFrame> _currentFrame;
    std::vector<std::unique_ptr<FontAtlasFrame>> _fullFrames;
    int32_t _currentIndex = 0;
    int32_t _width;
    int32_t _height;
    GlyphPixelMode _pixelMode;
    bool _distanceField;
};

}  // namespace tarvo2d
