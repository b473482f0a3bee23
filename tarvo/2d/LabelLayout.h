// Label layout: a label's text broken into rows of glyph quads from a shared
// TrueType atlas, wrapped, aligned in the label's box and clamped or shrunk
// by its overflow mode. The quads are what the label renderer draws.
//
// Coordinates: quads are (x, y, width, height) with y up, in the node's
// space; texture rectangles are in atlas pixels with v down. Each row keeps
// an offset that placement adds to its quads (clamping folds it in).
//
// Needs: the TTF atlas cache (fonts are loaded on `init`), the label's
// layout record (borrowed; it lives in script memory and must outlive the
// layout). Threads: main thread only.
#pragma once

#include "2d/LabelLayoutInfo.h"
#include "2d/TTFLabelAtlasCache.h"

#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo2d {

struct LabelRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct LabelQuad {
    LabelRect rect;     // y up
    LabelRect texRect;  // atlas pixels, v down
    int32_t frameIndex = 0;
    bool dropped = false;
};

struct LabelRow {
    float minX = FLT_MAX;
    float minY = FLT_MAX;
    float maxX = -FLT_MAX;
    float maxY = -FLT_MAX;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    std::vector<LabelQuad> quads;
    bool ignored = false;

    bool empty() const { return quads.empty(); }
    float width() const { return empty() ? 0.0f : maxX - minX; }
    float height() const { return empty() ? 0.0f : maxY - minY; }
    void add(const LabelQuad& quad);
};

// One corner of a drawn quad: position (y up) and texture coordinate.
struct LabelVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};
// The four corners of a quad in the order top-left, top-right, bottom-left,
// bottom-right; italic shears the top right and the bottom left by
// height x 0.21255. `uv` is normalised (v down).
void labelQuadVertices(const LabelRect& rect, const LabelRect& uv, bool italic,
                       LabelVertex out[4]);

class LabelLayout {
public:
    enum Overflow : int8_t { kNone = 0, kClamp = 1, kShrink = 2, kResizeHeight = 3 };
    // Receives the content size for overflow none and resize height.
    using ContentSizeCallback = std::function<void(float width, float height)>;

    LabelLayout() = default;
    LabelLayout(const LabelLayout&) = delete;
    LabelLayout& operator=(const LabelLayout&) = delete;

    // Loads the atlas at max(fontSize, fontSizeRetina) and lays the text out.
    // False when the font cannot be loaded (the layout then has no rows).
    bool init(const std::string& fontPath, const std::string& text, float fontSize,
              float fontSizeRetina, const LabelLayoutInfo* info);
    // A new text (or the same with `force`) is laid out again.
    void setString(const std::string& text, bool force);
    // Lays the current text out with the current record.
    bool layout();

    void setContentSizeCallback(ContentSizeCallback callback) { _contentSize = std::move(callback); }
    void setKerningEnabled(bool enabled) { _kerning = enabled; }

    const std::vector<LabelRow>& getRows() const { return _rows; }
    float getScale() const { return _scale; }
    float getShrinkScale() const { return _shrinkScale; }
    float getMaxRowWidth() const { return _maxRowWidth; }
    bool isInitialised() const { return _initialised; }
    const std::shared_ptr<TTFLabelAtlas>& getAtlas() const { return _atlas; }

private:
    std::string _text;
    std::u32string _codes;
    std::string _fontPath;
    float _fontSize = 0.0f;
    float _atlasFontSize = 0.0f;
    float _scale = 1.0f;
    float _shrinkScale = 1.0f;
    float _maxRowWidth = 0.0f;
    const LabelLayoutInfo* _info = nullptr;
    std::shared_ptr<TTFLabelAtlas> _atlas;
    bool _kerning = true;
    bool _initialised = false;
    std::vector<LabelRow> _rows;
    ContentSizeCallback _contentSize;
};

}  // namespace tarvo2d
