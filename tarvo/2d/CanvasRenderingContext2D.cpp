/*
 * Implements the native 2D canvas: font strings are scanned into a family, size and bold flag,
 * property setters store the script's string and forward a converted value to the implementation,
 * and drawing calls go to the implementation too. The pixel buffer is rebuilt only while the
 * size-dirty flag is set. The buffer-updated callback runs after a rebuild, fillText, non-empty
 * strokeText, fillRect and stroke; clearRect and the path calls never run it.
 */
#include "2d/CanvasRenderingContext2D.h"

#include "2d/CanvasRenderingContext2DImpl.h"
#include "base/CSSColorParser.h"

#include <cmath>
#include <cstdlib>

namespace tarvo2d {

// A function-local static is built on its first call, so the font loader can fill it from any
// point, with no static-initialisation-order problem.
std::unordered_map<std::string, std::string>& fontFamilyNameMap() {
    static std::unordered_map<std::string, std::string> map;
    return map;
}

// Colour stops are dropped, since gradients draw nothing.
void CanvasGradient::addColorStop(float, const std::string&) {}

// ---------------------------------------------------------------------------
// Font strings: a small scanner for
//   (bold)?\s*((\d+)([\.]\d+)?)px\s+([\w-]+|"[\w -]+"$|'[\w -]+'$)
// searched anywhere in the string (first match wins). As in CSS, the quotes
// around a family are not part of its name.

namespace {

// Drawing calls use this to skip NaN or infinite coordinates while still running the callback.
bool finite(float v) {
    return std::isfinite(v);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// ASCII only, like \w; callers accept '-' separately for family names.
bool isWord(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Matches the pattern after the optional "bold" at `p`. `runEnd` receives the
// end of the spaces and digits scanned first: a match starting inside that
// run would fail the same way.
bool matchSizeAndFamily(const std::string& s, size_t p, CanvasFontChoice& out, size_t* runEnd) {
    // Worked trace for "12.5px Arial" from p=0: the digits end at '.', ".5" is followed by "px" so
    // p moves past it, the size is "12.5" and the family is "Arial".
    const size_t n = s.size();
    while (p < n && isSpace(s[p])) ++p;
    const size_t sizeStart = p;
    while (p < n && isDigit(s[p])) ++p;
    *runEnd = p;
    if (p == sizeStart) return false;
    // The fraction is taken only when "px" follows it directly. For "12.5em", p stays at '.' and
    // the "px" test below fails.
    if (p + 1 < n && s[p] == '.' && isDigit(s[p + 1])) {
        size_t q = p + 1;
        while (q < n && isDigit(s[q])) ++q;
        if (s.compare(q, 2, "px") == 0) p = q;
    }
    const size_t sizeEnd = p;
    if (s.compare(p, 2, "px") != 0) return false;
    p += 2;
    const size_t spaces = p;
    while (p < n && isSpace(s[p])) ++p;
    // At least one space must separate "px" from the family, and something must follow the spaces.
    if (p == spaces || p >= n) return false;
    if (isWord(s[p]) || s[p] == '-') {
        const size_t familyStart = p;
        while (p < n && (isWord(s[p]) || s[p] == '-')) ++p;
        out.family = s.substr(familyStart, p - familyStart);
    } else if (s[p] == '"' || s[p] == '\'') {
        // A quoted family must run to the end of the string.
        if (n - p < 3 || s[n - 1] != s[p]) return false;
        // For "12px 'Open Sans'" the family is "Open Sans". The length test above needs at least
        // one character between the quotes.
        for (size_t q = p + 1; q < n - 1; ++q) {
            if (!(isWord(s[q]) || s[q] == ' ' || s[q] == '-')) return false;
        }
        out.family = s.substr(p + 1, n - p - 2);
    } else {
        return false;
    }
    out.size = s.substr(sizeStart, sizeEnd - sizeStart);
    return true;
}

}  // namespace

// Each start index is tried in turn, the "bold" form first so that the flag is set. For "italic
// bold 16px x", index 7 matches and the result is bold.
CanvasFontChoice parseCanvasFont(const std::string& font) {
    for (size_t i = 0; i < font.size(); ++i) {
        CanvasFontChoice choice;
        size_t runEnd = 0;
        if (font.compare(i, 4, "bold") == 0 && matchSizeAndFamily(font, i + 4, choice, &runEnd)) {
            choice.bold = true;
            return choice;
        }
        if (matchSizeAndFamily(font, i, choice, &runEnd)) return choice;
        // A run of spaces and digits that failed would fail from any later start inside it, so the
        // scan resumes at the run's end once the loop increments.
        if (runEnd > i + 1) i = runEnd - 1;  // linear time on long runs
    }
    return CanvasFontChoice();
}

// ---------------------------------------------------------------------------

CanvasRenderingContext2D::CanvasRenderingContext2D(float width, float height)
    : _width(width), _height(height), _impl(std::make_unique<CanvasRenderingContext2DImpl>()) {
    // The dirty flag starts true, so the buffer is made here. No callback is set yet, so nothing
    // is notified.
    recreateBufferIfNeeded();
}

CanvasRenderingContext2D::~CanvasRenderingContext2D() = default;

const Data& CanvasRenderingContext2D::getData() const {
    return _impl->getData();
}

void CanvasRenderingContext2D::recreateBufferIfNeeded() {
    // Only the width and height setters set the flag, so most calls return here.
    if (!_isBufferSizeDirty) return;
    _isBufferSizeDirty = false;
    _impl->recreateBuffer(_width, _height);
    notify();
}

void CanvasRenderingContext2D::notify() {
    if (_callback) _callback(_impl->getData());
}

// The flag is set even for an unchanged width, so assigning the width always gives a fresh blank
// buffer.
void CanvasRenderingContext2D::setWidth(float width) {
    _width = width;
    _isBufferSizeDirty = true;
    recreateBufferIfNeeded();
}

void CanvasRenderingContext2D::setHeight(float height) {
    _height = height;
    _isBufferSizeDirty = true;
    recreateBufferIfNeeded();
}

void CanvasRenderingContext2D::setLineWidth(float width) {
    _lineWidth = width;
    _impl->setLineWidth(width);
}

void CanvasRenderingContext2D::setFont(const std::string& font) {
    // Returning early avoids re-parsing the string and rebuilding the font.
    if (font == _font) return;
    _font = font;
    const CanvasFontChoice choice = parseCanvasFont(font);
    // The parsed size string "12.5" becomes 12.5. The fallback choice gives 30.
    const float size = static_cast<float>(std::strtod(choice.size.c_str(), nullptr));
    _impl->createCustomFont(choice.family, size, choice.bold);
}

void CanvasRenderingContext2D::setTextAlign(const std::string& align) {
    _textAlign = align;
    // The string is stored even when it is not recognised; the implementation gets 0, 1 or 2.
    if (align == "left") {
        _impl->setTextAlign(0);
    } else if (align == "center" || align == "middle") {
        _impl->setTextAlign(1);
    } else if (align == "right") {
        _impl->setTextAlign(2);
    }
}

void CanvasRenderingContext2D::setTextBaseline(const std::string& baseline) {
    _textBaseline = baseline;
    if (baseline == "top") {
        _impl->setTextBaseline(0);
    } else if (baseline == "middle") {
        _impl->setTextBaseline(1);
    } else if (baseline == "bottom" || baseline == "alphabetic") {
        _impl->setTextBaseline(2);
    }
}

void CanvasRenderingContext2D::setFillStyle(const std::string& style) {
    _fillStyle = style;
    const CssColor c = parseCssColor(style);
    // Colour channels in 0–255 are scaled to 0–1, so 255 becomes 1.0; alpha is passed unchanged.
    _impl->setFillColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a);
}

void CanvasRenderingContext2D::setStrokeStyle(const std::string& style) {
    _strokeStyle = style;
    const CssColor c = parseCssColor(style);
    _impl->setStrokeColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a);
}

void CanvasRenderingContext2D::setCanvasBufferUpdatedCallback(BufferUpdatedCallback callback) {
    _callback = std::move(callback);
}

void CanvasRenderingContext2D::setPremultiply(bool premultiply) {
    _impl->setPremultiply(premultiply);
}

void CanvasRenderingContext2D::fillText(const std::string& text, float x, float y, float) {
    // Empty text returns before the buffer rebuild and before the callback.
    if (text.empty()) return;
    recreateBufferIfNeeded();
    if (finite(x) && finite(y)) _impl->fillText(text, x, y);
    notify();
}

void CanvasRenderingContext2D::strokeText(const std::string& text, float, float, float) {
    // Nothing is drawn, but a pending rebuild and the callback still happen.
    if (text.empty()) return;
    recreateBufferIfNeeded();
    notify();
}

CanvasTextSize CanvasRenderingContext2D::measureText(const std::string& text) {
    CanvasTextSize size;
    _impl->measureText(text, &size.width, &size.height);
    return size;
}

void CanvasRenderingContext2D::fillRect(float x, float y, float width, float height) {
    recreateBufferIfNeeded();
    if (finite(x) && finite(y) && finite(width) && finite(height)) {
        _impl->fillRect(x, y, width, height);
    }
    notify();
}

void CanvasRenderingContext2D::clearRect(float x, float y, float width, float height) {
    // Unlike fillRect, this never runs the callback.
    recreateBufferIfNeeded();
    if (finite(x) && finite(y) && finite(width) && finite(height)) {
        _impl->clearRect(x, y, width, height);
    }
}

void CanvasRenderingContext2D::beginPath() {
    _impl->beginPath();
}

void CanvasRenderingContext2D::moveTo(float x, float y) {
    _impl->moveTo(x, y);
}

void CanvasRenderingContext2D::lineTo(float x, float y) {
    _impl->lineTo(x, y);
}

void CanvasRenderingContext2D::stroke() {
    _impl->stroke();
    notify();
}

void CanvasRenderingContext2D::save() {
    _impl->saveContext();
}

void CanvasRenderingContext2D::restore() {
    _impl->restoreContext();
}

}  // namespace tarvo2d
