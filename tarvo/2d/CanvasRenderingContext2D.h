// The native side of the scripts' 2D canvas.
//
// `CanvasRenderingContext2D` keeps the canvas state that scripts set through
// properties and draws text, filled rectangles and lines into an RGBA pixel
// buffer (`Data`, red first, rows top to bottom) that it hands to the
// buffer-updated callback after each drawing operation; the scripts upload
// it as a texture. Its implementation rasterises text with FreeType into a
// coverage layer and composites it source-over in the fill colour (fill
// alpha applied; premultiplied unless `setPremultiply(false)`). Families are
// found in `fontFamilyNameMap()` (fonts registered by the scripts' font
// loader) and then through the platform font lookup.
//
// Many operations of the HTML canvas exist only as names and do nothing.
//
// Limits: a side above kMaxSide is clamped to it; a size whose pixel count is
// above kMaxPixels, or whose buffer cannot be allocated, leaves the buffer as
// it was. Font sizes are clamped to [1, kMaxFontSize].
//
// Needs: FreeType, the platform font lookup, the CSS colour parser.
// Threads: main thread only. The callback runs on the caller's thread,
// inside the drawing call; it borrows the Data for the call only.
#pragma once

#include "base/Data.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace tarvo2d {

class CanvasRenderingContext2DImpl;

// Family name -> font file path, filled by the scripts' font loader and read
// by the canvas. Main thread only.
std::unordered_map<std::string, std::string>& fontFamilyNameMap();

// Gradients exist for the scripts but draw nothing here.
class CanvasGradient {
public:
    void addColorStop(float offset, const std::string& color);
};

// Width and height of a measured text.
struct CanvasTextSize {
    float width = 0.0f;
    float height = 0.0f;
};

class CanvasRenderingContext2D {
public:
    static constexpr int32_t kMaxSide = 8192;
    static constexpr int64_t kMaxPixels = 4096LL * 4096LL;
    static constexpr int32_t kMaxFontSize = 1024;

    using BufferUpdatedCallback = std::function<void(const Data&)>;

    // Makes the buffer for (width, height) at once.
    CanvasRenderingContext2D(float width, float height);
    ~CanvasRenderingContext2D();
    CanvasRenderingContext2D(const CanvasRenderingContext2D&) = delete;
    CanvasRenderingContext2D& operator=(const CanvasRenderingContext2D&) = delete;

    // --- properties (the scripts' setters) ---
    // Store the size and recreate the buffer now (the callback gets it blank).
    void setWidth(float width);
    void setHeight(float height);
    void setLineWidth(float width);
    // Kept for reading back; lines are drawn the same whatever they say.
    void setLineJoin(const std::string& join) { _lineJoin = join; }
    void setLineCap(const std::string& cap) { _lineCap = cap; }
    // Compositing is always source-over: the property keeps its first value.
    void setGlobalCompositeOperation(const std::string&) {}
    // "[bold] <size>px <family>"; the same string again does nothing.
    void setFont(const std::string& font);
    // "left"; "center" or "middle"; "right"; other strings change nothing.
    void setTextAlign(const std::string& align);
    // "top"; "middle"; "bottom" or "alphabetic"; other strings change nothing.
    void setTextBaseline(const std::string& baseline);
    void setFillStyle(const std::string& style);
    void setStrokeStyle(const std::string& style);
    void setCanvasBufferUpdatedCallback(BufferUpdatedCallback callback);
    void setPremultiply(bool premultiply);

    float getWidth() const { return _width; }
    float getHeight() const { return _height; }
    float getLineWidth() const { return _lineWidth; }
    const std::string& getFont() const { return _font; }
    const std::string& getLineJoin() const { return _lineJoin; }
    const std::string& getLineCap() const { return _lineCap; }
    const std::string& getTextAlign() const { return _textAlign; }
    const std::string& getTextBaseline() const { return _textBaseline; }
    const std::string& getFillStyle() const { return _fillStyle; }
    const std::string& getStrokeStyle() const { return _strokeStyle; }
    const std::string& getGlobalCompositeOperation() const { return _globalCompositeOperation; }

    // --- drawing ---
    // Draws text (maxWidth is ignored), then the callback.
    void fillText(const std::string& text, float x, float y, float maxWidth);
    // Draws nothing; for non-empty text the callback runs.
    void strokeText(const std::string& text, float x, float y, float maxWidth);
    CanvasTextSize measureText(const std::string& text);
    // Fills the rectangle (clipped) with the fill colour, then the callback.
    void fillRect(float x, float y, float width, float height);
    // Clears the rectangle (clipped) to transparent; the size never changes.
    void clearRect(float x, float y, float width, float height);
    void beginPath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void stroke();
    void save();
    void restore();
    void closePath() {}
    void fill() {}
    void rect(float, float, float, float) {}
    void rotate(float) {}
    void scale(float, float) {}
    void translate(float, float) {}
    void transform(float, float, float, float, float, float) {}
    void setTransform(float, float, float, float, float, float) {}
    void fillImageData(const Data&, float, float, float, float) {}
    // Gradients are not drawn: always null.
    CanvasGradient* createLinearGradient(float, float, float, float) { return nullptr; }

    // The pixel buffer and the implementation (for tests and bindings).
    const Data& getData() const;
    CanvasRenderingContext2DImpl* getImpl() const { return _impl.get(); }

private:
    void recreateBufferIfNeeded();
    void notify();

    float _width;
    float _height;
    float _lineWidth = 1.0f;
    std::string _lineJoin = "miter";
    std::string _lineCap = "butt";
    std::string _font = "10px sans-serif";
    std::string _textAlign = "start";
    std::string _textBaseline = "alphabetic";
    std::string _fillStyle = "#000";
    std::string _strokeStyle = "#000";
    std::string _globalCompositeOperation = "source-over";
    BufferUpdatedCallback _callback;
    std::unique_ptr<CanvasRenderingContext2DImpl> _impl;
    bool _isBufferSizeDirty = true;
};

// Parsed font string: the first match of "[bold] <n>[.<n>]px <family>",
// where the family is a run of letters, digits, '_' and '-', or a name of
// those and spaces in single or double quotes closing the string (the quotes
// are not part of the name, as in CSS). No match gives
// family "Arial", size "30", not bold.
struct CanvasFontChoice {
    std::string family = "Arial";
    std::string size = "30";
    bool bold = false;
};
CanvasFontChoice parseCanvasFont(const std::string& font);

}  // namespace tarvo2d
