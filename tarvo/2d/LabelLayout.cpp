/*
 * Lays a label's text out as rows of glyph quads taken from a shared TrueType atlas. `init` loads
 * the atlas at the larger of the two font sizes and derives the scale from it; `layout` (also run
 * by `setString`) then rebuilds everything from the decoded code points and the borrowed layout
 * record. It builds rows, breaking on line feeds and, when wrapping, on the box width, and adds
 * underline quads. It centres each row by alignment, moves or shrinks the union of the rows into
 * the box, and cuts quads to the box for clamp. Finally it reports the content size through the
 * callback. `_rows`, `_shrinkScale` and `_maxRowWidth` are rewritten on every layout, and the
 * record is read anew each time, so edits to it show on the next layout.
 */
#include "2d/LabelLayout.h"

#include "2d/TextCodePoints.h"

#include <algorithm>
#include <cmath>

namespace tarvo2d {

// The bounds start at ±FLT_MAX, so the first quad sets them outright; `empty()` goes by the quad
// list, not by the bounds.
void LabelRow::add(const LabelQuad& quad) {
    minX = std::min(minX, quad.rect.x);
    minY = std::min(minY, quad.rect.y);
    maxX = std::max(maxX, quad.rect.x + quad.rect.width);
    maxY = std::max(maxY, quad.rect.y + quad.rect.height);
    quads.push_back(quad);
}

void labelQuadVertices(const LabelRect& rect, const LabelRect& uv, bool italic,
                       LabelVertex out[4]) {
    // The top corners move right and the bottom corners move left by the same shear, so the quad
    // leans about its middle: a quad 20 high shifts its top edge 4.251 right and its bottom edge
    // 4.251 left.
    const float shear = italic ? rect.height * 0.21255f : 0.0f;
    const float left = rect.x, right = rect.x + rect.width;
    const float bottom = rect.y, top = rect.y + rect.height;
    const float u0 = uv.x, u1 = uv.x + uv.width;
    const float v0 = uv.y, v1 = uv.y + uv.height;  // v grows downward: v0 is the top
    out[0] = {left + shear, top, u0, v0};
    out[1] = {right + shear, top, u1, v0};
    out[2] = {left - shear, bottom, u0, v1};
    out[3] = {right - shear, bottom, u1, v1};
}

bool LabelLayout::init(const std::string& fontPath, const std::string& text, float fontSize,
                       float fontSizeRetina, const LabelLayoutInfo* info) {
    _initialised = true;
    _info = info;
    _fontPath = fontPath;
    _fontSize = fontSize;
    // The atlas is rendered at the larger size and drawn scaled down: fontSize 20 with retina 40
    // gives a 40-pixel atlas and a `_scale` of 0.5.
    _atlasFontSize = std::max(fontSize, fontSizeRetina);
    _rows.clear();
    _atlas = TTFLabelAtlasCache::getInstance()->load(fontPath, _atlasFontSize, info);
    // `_initialised` is already true here and the rows were cleared, so a font that fails to load
    // leaves an initialised layout with no rows.
    if (!_atlas) return false;
    const float scale = fontSize / _atlas->getFontSize();
    // A zero, negative or NaN ratio becomes 0, which collapses every glyph to zero size instead of
    // spreading NaN through the positions.
    _scale = std::isfinite(scale) && scale > 0.0f ? scale : 0.0f;
    _text = text;
    _codes = decodeUtf8Lenient(text);
    return layout();
}

void LabelLayout::setString(const std::string& text, bool force) {
    // The same text without `force` is not laid out again, so changes to the record alone need
    // `force` or a direct `layout` call.
    if (text == _text && !force) return;
    _text = text;
    _codes = decodeUtf8Lenient(text);
    layout();
}

namespace {

// The union of the placed rows; it starts inverted, so `empty()` stays true until a row is added.
struct Bounds {
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    bool empty() const { return minX > maxX; }
    float width() const { return maxX - minX; }
    float height() const { return maxY - minY; }
    float centreX() const { return (minX + maxX) / 2.0f; }
    float centreY() const { return (minY + maxY) / 2.0f; }
};

float finiteOr(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

// Cuts a quad to [x0, x1] x [y0, y1] (y up), its texture rectangle in the
// same proportions (v down). False when nothing is left.
bool clipQuad(LabelQuad& q, float x0, float y0, float x1, float y1) {
    const LabelRect r = q.rect;
    const float left = std::max(r.x, x0), right = std::min(r.x + r.width, x1);
    const float bottom = std::max(r.y, y0), top = std::min(r.y + r.height, y1);
    // The negated comparisons also reject NaN edges. A quad that only touches the box leaves a
    // zero-sized piece, which counts as nothing.
    if (!(left < right) || !(bottom < top)) return false;
    if (r.width > 0.0f) {
        const float du = q.texRect.width / r.width;
        q.texRect.x += (left - r.x) * du;
        q.texRect.width = (right - left) * du;
    }
    if (r.height > 0.0f) {
        const float dv = q.texRect.height / r.height;
        // y grows up but v grows down, so only a cut at the top moves v. A quad 10 high with 20
        // texels, cut 2 at the top, starts 4 texels lower and is 16 texels tall.
        q.texRect.y += (r.y + r.height - top) * dv;  // the cut top moves v down
        q.texRect.height = (top - bottom) * dv;
    }
    q.rect = {left, bottom, right - left, top - bottom};
    return true;
}

}  // namespace

bool LabelLayout::layout() {
    // State is reset before any check, so a failing call leaves no stale rows or scales behind.
    _rows.clear();
    _shrinkScale = 1.0f;
    _maxRowWidth = 0.0f;
    if (!_atlas || _info == nullptr) return false;
    const LabelLayoutInfo& info = *_info;
    FontAtlas* atlas = _atlas->getFontAtlas();
    FontFreeType* ttf = _atlas->getTTF();
    const float scale = _scale;
    const int8_t overflow = info.overflow;
    // Only resize-height, or clamp with the wrap flag, breaks lines at the box width; none and
    // shrink keep one row per line feed.
    const bool wrapping = overflow == kResizeHeight || (info.wrap != 0 && overflow == kClamp);
    // NaN and non-positive sizes become 0, and huge ones are capped and truncated: 120.7 gives
    // 120.
    const auto toBox = [](float v) {
        if (!(v > 0.0f)) return 0.0f;
        return std::trunc(std::min(v, 1.0e9f));
    };
    const float boxWidth = toBox(info.width);
    const float boxHeight = toBox(info.height);
    const float lineHeight = finiteOr(info.lineHeight, 0.0f);
    const float spaceX = finiteOr(info.spaceX, 0.0f);
    const float anchorX = finiteOr(info.anchorX, 0.0f);
    const float anchorY = finiteOr(info.anchorY, 0.0f);
    const float frameW = static_cast<float>(atlas->getFrameWidth());
    const float frameH = static_cast<float>(atlas->getFrameHeight());

    std::vector<int> kerning;
    // Entry i is the kerning in atlas pixels before glyph i; the list stays empty when kerning is
    // disabled or the face has none.
    if (_kerning) kerning = ttf->getHorizontalKerning(_codes);
    // All letters of the text are prepared in one pass before the loop asks for them one by one.
    atlas->prepareLetters(_codes, ttf);

    // 1. Rows of quads.
    LabelRow row;
    float x = 0.0f;
    for (size_t i = 0; i < _codes.size(); ++i) {
        const char32_t c = _codes[i];
        // Carriage return rewinds x without starting a row: "\r\n" makes one break, and a lone
        // "\r" makes the next glyph overprint the start of the row.
        if (c == 13) {
            x = 0.0f;
            continue;
        }
        // A line feed closes the row even when it is empty, so blank lines still take a line
        // height in the total.
        if (c == 10) {
            _rows.push_back(std::move(row));
            row = LabelRow();
            x = 0.0f;
            continue;
        }
        const FontLetterDefinition* letter = atlas->getLetter(c, ttf);
        // A code point the atlas cannot provide is skipped without advancing x; the kerning is
        // still looked up by its own index.
        if (letter == nullptr) continue;
        if (!kerning.empty()) x += static_cast<float>(kerning[i]) * scale;
        const float p = static_cast<float>(letter->padding) * scale;
        const float gx = letter->rect.x * scale, gy = letter->rect.y * scale;
        const float gw = letter->rect.width * scale, gh = letter->rect.height * scale;
        float left = gx + x - p;
        // The letter rect holds -bearing y with y down, so this flips to y up. For bearing 15,
        // height 20 and padding 0: gy = -15, so bottom = -5, five pixels below the baseline.
        const float bottom = p - (gy + gh);
        // The row is measured as if this glyph joined it. The first glyph of a row never breaks
        // it, so a glyph wider than the box keeps a row of its own, and with a box width of 0
        // every glyph gets one. Breaks fall between any two glyphs, not at word boundaries.
        if (wrapping && !row.empty()) {
            const float extent = std::max(row.maxX, left + gw) - std::min(row.minX, left);
            if (extent > boxWidth) {
                _rows.push_back(std::move(row));
                row = LabelRow();
                x = 0.0f;
                // The glyph restarts at the new row's origin, and the kerning added before it no
                // longer applies.
                left = gx - p;
            }
        }
        LabelQuad quad;
        quad.rect = {left, bottom, gw, gh};
        quad.texRect = {letter->u * frameW, letter->v * frameH, letter->texWidth * frameW,
                        letter->texHeight * frameH};
        quad.frameIndex = letter->frameIndex;
        row.add(quad);
        // spaceX is added after every glyph, the last one included, so it widens the row's advance
        // but not its quad bounds.
        x += letter->xAdvance * scale + spaceX;
    }
    // The last row is always pushed, so `_rows` is never empty past this point; an empty text
    // gives one empty row.
    _rows.push_back(std::move(row));
    // Measured before the underline quads are added, so the underline does not widen rows for
    // alignment or content size.
    for (const LabelRow& r : _rows) _maxRowWidth = std::max(_maxRowWidth, r.width());

    // 2. Underline: the underscore stretched under every row, in three parts.
    if (info.underline != 0) {
        // Without an underscore glyph in the font, no underline is drawn.
        const FontLetterDefinition* us = atlas->getLetter(U'_', ttf);
        if (us != nullptr) {
            const float uw = us->rect.width * scale, uh = us->rect.height * scale;
            const float p = static_cast<float>(us->padding) * scale;
            const float bottom = p - (us->rect.y * scale + uh);
            const LabelRect tex{us->u * frameW, us->v * frameH, us->texWidth * frameW,
                                us->texHeight * frameH};
            for (LabelRow& r : _rows) {
                if (r.empty()) continue;
                const float start = r.minX, width = r.width();
                // The two ends take 0.3 of the underscore's width from its own edge texels, and
                // the middle stretches the central 40% of the texture over the rest. A row 100
                // wide with uw = 10 gets ends of 3 and a middle of 94; a row narrower than 0.6·uw
                // gets a zero middle, and its ends overhang.
                const float middle = std::max(0.0f, width - 0.6f * uw);
                const float parts[3][4] = {
                    // x, width, texture start fraction, texture width fraction
                    {start, 0.3f * uw, 0.0f, 0.3f},
                    {start + 0.3f * uw, middle, 0.3f, 0.4f},
                    {start + 0.3f * uw + middle, 0.3f * uw, 0.7f, 0.3f},
                };
                for (const auto& part : parts) {
                    LabelQuad q;
                    q.rect = {part[0], bottom, part[1], uh};
                    q.texRect = {tex.x + tex.width * part[2], tex.y, tex.width * part[3], tex.height};
                    q.frameIndex = us->frameIndex;
                    r.add(q);
                }
            }
        }
    }

    // 3. Rows placed by alignment; B is their union.
    const float n = static_cast<float>(_rows.size());
    const float totalHeight = n * lineHeight;
    // Row centres step down from top = (n − 1)·lineHeight·(1 − anchorY): with 3 rows, lineHeight
    // 20 and anchorY 0.5, they sit at 20, 0 and −20.
    const float top = (totalHeight - lineHeight) * (1.0f - anchorY);
    const float M = _maxRowWidth;
    Bounds B;
    for (size_t i = 0; i < _rows.size(); ++i) {
        LabelRow& r = _rows[i];
        // Empty rows take no offset and stay out of B, but they still count in n.
        if (r.empty()) continue;
        // cx is the row's target centre. Centre alignment puts every row on the box centre, right
        // alignment puts every right edge at M·(1 − anchorX), and left alignment puts every left
        // edge at −M·anchorX.
        float cx = 0.0f;
        if (info.halign == 1) {
            cx = (0.5f - anchorX) * boxWidth;
        } else if (info.halign == 2) {
            cx = M * (1.0f - anchorX) - r.width() / 2.0f;
        } else {
            cx = -M * anchorX + r.width() / 2.0f;
        }
        const float cy = top - static_cast<float>(i) * lineHeight;
        r.offsetX = cx - (r.minX + r.maxX) / 2.0f;
        r.offsetY = cy - (r.minY + r.maxY) / 2.0f;
        B.minX = std::min(B.minX, r.minX + r.offsetX);
        B.maxX = std::max(B.maxX, r.maxX + r.offsetX);
        B.minY = std::min(B.minY, r.minY + r.offsetY);
        B.maxY = std::max(B.maxY, r.maxY + r.offsetY);
    }

    // An empty B means no glyph was placed, so there is nothing to move or clamp.
    if (!B.empty()) {
        float moveX = 0.0f, moveY = 0.0f;
        if (overflow == kShrink) {
            // 4. Shrink to the box (sides of zero size constrain nothing).
            float s = 1.0f;
            // s never exceeds 1, so text smaller than the box is not enlarged. A box 100 wide
            // around text 200 wide gives s = 0.5.
            if (B.height() > 0.0f && boxHeight > 0.0f) s = std::min(s, boxHeight / B.height());
            if (B.width() > 0.0f && boxWidth > 0.0f) s = std::min(s, boxWidth / B.width());
            _shrinkScale = s;
            float tx, ty;
            if (info.halign == 1) {
                tx = (0.5f - anchorX) * boxWidth;
            } else if (info.halign == 2) {
                tx = (1.0f - anchorX) * boxWidth - B.width() / 2.0f * s;
            } else {
                tx = B.width() / 2.0f * s - boxWidth * anchorX;
            }
            if (info.valign == 1) {
                ty = (0.5f - anchorY) * boxHeight;
            } else if (info.valign == 2) {
                ty = B.height() / 2.0f * s - boxHeight * anchorY;
            } else {
                ty = (1.0f - anchorY) * boxHeight - B.height() / 2.0f * s;
            }
            // The renderer multiplies positions by the shrink scale, so the targets are divided by
            // s here to land where wanted after that multiplication.
            moveX = tx / s - B.centreX();
            moveY = ty / s - B.centreY();
        } else {
            // 5. Into the box (or around the text itself for overflow none).
            const float W = overflow == kNone ? B.width() : boxWidth;
            const float V = overflow == kNone ? B.height() : boxHeight;
            float tx, ty;
            if (info.halign == 1) {
                tx = (0.5f - anchorX) * W;
            } else if (info.halign == 2) {
                tx = (1.0f - anchorX) * W - B.width() / 2.0f;
            } else {
                tx = B.width() / 2.0f - W * anchorX;
            }
            if (info.valign == 1) {
                ty = (0.5f - anchorY) * boxHeight;  // the box height, always
            } else if (info.valign == 2) {
                ty = B.height() / 2.0f - V * anchorY;
            } else {
                ty = (1.0f - anchorY) * V - B.height() / 2.0f;
            }
            moveX = tx - B.centreX();
            moveY = ty - B.centreY();
        }
        for (LabelRow& r : _rows) {
            if (r.empty()) continue;
            r.offsetX += moveX;
            r.offsetY += moveY;
        }

        // 6. Clamp: rows and quads cut to the box.
        if (overflow == kClamp) {
            // The box spans from −width·anchorX: width 100 with anchor 0.5 gives [−50, 50].
            const float x0 = -boxWidth * anchorX, y0 = -boxHeight * anchorY;
            const float x1 = x0 + boxWidth, y1 = y0 + boxHeight;
            for (LabelRow& r : _rows) {
                if (r.empty()) continue;
                // A row wholly outside the box, or only touching its edge, is marked ignored and
                // keeps its offsets.
                if (r.maxX + r.offsetX <= x0 || r.minX + r.offsetX >= x1 ||
                    r.maxY + r.offsetY <= y0 || r.minY + r.offsetY >= y1) {
                    r.ignored = true;
                    continue;
                }
                for (LabelQuad& q : r.quads) {
                    // The offset is folded into the quads so they can be compared with the box.
                    // The row bounds shift by the same amount and the offset is zeroed, so that
                    // quad plus offset stays at the same place.
                    q.rect.x += r.offsetX;
                    q.rect.y += r.offsetY;
                    if (!clipQuad(q, x0, y0, x1, y1)) q.dropped = true;
                }
                r.minX += r.offsetX;
                r.maxX += r.offsetX;
                r.minY += r.offsetY;
                r.maxY += r.offsetY;
                r.offsetX = r.offsetY = 0.0f;
            }
        }
    }

    // 7. The node's content size follows the text for none and resize height.
    if ((overflow == kNone || overflow == kResizeHeight) && _contentSize) {
        // Resize-height reports the box width; none reports the widest row. Both report
        // totalHeight, which counts blank rows. Nothing is reported when no callback is set.
        _contentSize(overflow == kResizeHeight ? boxWidth : M, totalHeight);
    }
    return true;
}

}  // namespace tarvo2d
