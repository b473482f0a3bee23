// The canvas's drawing surface: the RGBA pixel buffer, a coverage layer that
// each operation rasterises into (FreeType glyphs, pen lines), the selected
// font and pen, and the saved drawing states. A character the selected face
// lacks is drawn and measured with the first of the system's fallback faces
// for the family that has it (a family loaded by the scripts comes first);
// one that no installed face has is skipped. Each operation composites its
// coverage source-over into the buffer in the fill colour and clears the
// layer again, so earlier drawings keep their colours.
//
// Needs: FreeType, the platform font lookup. Threads: main thread only.
#pragma once

#include "base/Data.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo2d {

class CanvasFont;

class CanvasRenderingContext2DImpl {
public:
    static constexpr int32_t kDefaultFontSize = 12;
    static constexpr size_t kMaxSavedStates = 1024;

    CanvasRenderingContext2DImpl();
    ~CanvasRenderingContext2DImpl();
    CanvasRenderingContext2DImpl(const CanvasRenderingContext2DImpl&) = delete;
    CanvasRenderingContext2DImpl& operator=(const CanvasRenderingContext2DImpl&) = delete;

    // Makes a blank buffer of the integer parts of (width, height) after the
    // caps (below 1 on a side: no buffer). False, with everything left as it
    // was, when the size is over the pixel cap or memory fails.
    bool recreateBuffer(float width, float height);
    // Selects `name` at `size` px (bold or not); logs and keeps the previous
    // font when no face can be opened.
    void createCustomFont(const std::string& name, float size, bool bold);

    void fillText(const std::string& text, float x, float y);
    // (width, height) of the text in the current font; (0, 0) for none.
    void measureText(const std::string& text, float* width, float* height) const;
    void fillRect(float x, float y, float w, float h);
    void clearRect(float x, float y, float w, float h);
    void beginPath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void stroke();
    void saveContext();
    void restoreContext();

    void setLineWidth(float width) { _lineWidth = width; }
    void setPremultiply(bool premultiply) { _premultiply = premultiply; }
    void setTextAlign(int align) { _textAlign = align; }
    void setTextBaseline(int baseline) { _textBaseline = baseline; }
    void setFillColor(float r, float g, float b, float a);
    void setStrokeColor(float r, float g, float b, float a);

    const Data& getData() const { return _data; }
    int32_t getBufferWidth() const { return _bufferWidth; }
    int32_t getBufferHeight() const { return _bufferHeight; }
    float getWidth() const { return _width; }
    float getHeight() const { return _height; }
    const std::string& getFontName() const { return _fontName; }
    int32_t getFontSize() const { return _fontSize; }
    bool isFontBold() const { return _fontBold; }
    // The file of the selected face (empty: none).
    std::string getFontFile() const;
    // The file registered by the scripts' font loader for the font (empty: none).
    const std::string& getCustomFontFile() const { return _customFontFile; }
    int getTextAlign() const { return _textAlign; }
    int getTextBaseline() const { return _textBaseline; }
    bool isPremultiply() const { return _premultiply; }
    float getLastTextWidth() const { return _lastTextWidth; }
    float getLastTextHeight() const { return _lastTextHeight; }
    // How many fonts were made so far.
    int getFontCreations() const { return _fontCreations; }
    // How many font faces every canvas of the process has opened so far
    // (a face is opened once and shared while any font uses it).
    static int facesOpened();

private:
    struct Pen {
        int32_t width = 1;
        bool active = false;
    };
    struct Point {
        int32_t x = 0;
        int32_t y = 0;
    };
    struct SavedState {
        std::shared_ptr<CanvasFont> font;
        Pen pen;
        Point position;
    };

    bool hasSurface() const;
    // Coverage bookkeeping: the rectangle touched since the last composite.
    void touch(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void plot(int32_t x, int32_t y, uint8_t coverage);
    void drawPenLine(Point from, Point to);
    // Composites the touched coverage in the fill colour and clears it.
    void composite();

    Data _data;
    std::vector<uint8_t> _coverage;
    std::vector<uint8_t> _glyphCoverage;  // a glyph converted to 8-bit coverage (memory reused)
    int32_t _touchX0 = 0, _touchY0 = 0, _touchX1 = 0, _touchY1 = 0;
    bool _touched = false;
    std::shared_ptr<CanvasFont> _font;
    Pen _pen;
    Point _position;
    std::string _customFontFile;
    std::vector<SavedState> _saved;
    size_t _savedIndex = 0;
    float _lineWidth = 1.0f;
    float _width = 0.0f;
    float _height = 0.0f;
    int32_t _bufferWidth = 0;
    int32_t _bufferHeight = 0;
    bool _premultiply = true;
    std::string _fontName;
    int32_t _fontSize = kDefaultFontSize;
    bool _fontBold = false;
    float _lastTextWidth = 0.0f;
    float _lastTextHeight = 0.0f;
    int _textAlign = 0;
    int _textBaseline = 2;
    float _fillColor[4] = {0, 0, 0, 1};
    float _strokeColor[4] = {0, 0, 0, 1};
    int _fontCreations = 0;
};

}  // namespace tarvo2d
