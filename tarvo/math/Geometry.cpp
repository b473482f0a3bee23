/*
 * Implements the value operations on Size and Rect. Most tests read edges through the
 * getMin/getMax accessors, which take origin as the low edge, while unionWithRect reorders each
 * rectangle's edges itself before combining them.
 */
#include "math/Geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvo2d {

const Size Size::kZero(0.0f, 0.0f);
const Rect Rect::kZero(0.0f, 0.0f, 0.0f, 0.0f);

bool Size::equals(const Size& target) const {
    return std::fabs(width - target.width) < kMathFloatEpsilon &&
           std::fabs(height - target.height) < kMathFloatEpsilon;
}

void Rect::setRect(float x, float y, float w, float h) {
    origin.x = x;
    origin.y = y;
    size.width = w;
    size.height = h;
}

bool Rect::equals(const Rect& rect) const {
    return origin.equals(rect.origin) && size.equals(rect.size);
}

bool Rect::containsPoint(const Vec2& point) const {
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& rect) const {
    // The rectangles miss only when one lies wholly to one side of the other on some axis, so the
    // result is the negation of four separations.
    return !(getMaxX() < rect.getMinX() || rect.getMaxX() < getMinX() || getMaxY() < rect.getMinY() ||
             rect.getMaxY() < getMinY());
}

bool Rect::intersectsCircle(const Vec2& center, float radius) const {
    float w2 = size.width / 2.0f;
    float h2 = size.height / 2.0f;
    float dx = std::fabs(center.x - getMidX());
    float dy = std::fabs(center.y - getMidY());
    // Works in a single quadrant by taking absolute distances from the rectangle's middle.
    // Example: rect (0, 0, 4, 2) with a circle at (5, 3) of radius 2 gives dx 3 and dy 2; neither
    // is past the grown box nor inside a band, and the corner offsets 1 and 1 give 2 <= 4, so the
    // result is true. At (6, 3) the offsets 2 and 1 give 5 > 4, so the result is false.
    if (dx > w2 + radius || dy > h2 + radius) {
        return false;
    }
    // Inside the width or the height band, the first test has already shown overlap along the
    // other axis.
    if (dx <= w2 || dy <= h2) {
        return true;
    }
    float cx = dx - w2;
    float cy = dy - h2;
    return cx * cx + cy * cy <= radius * radius;
}

void Rect::merge(const Rect& rect) {
    float minX = std::min(getMinX(), rect.getMinX());
    float minY = std::min(getMinY(), rect.getMinY());
    float maxX = std::max(getMaxX(), rect.getMaxX());
    float maxY = std::max(getMaxY(), rect.getMaxY());
    // Example: (0, 0, 2, 2) merged with (3, 1, 1, 4) takes min (0, 0) and max (4, 5), giving (0,
    // 0, 4, 5).
    setRect(minX, minY, maxX - minX, maxY - minY);
}

Rect Rect::unionWithRect(const Rect& rect) const {
    float thisLeft = origin.x;
    float thisRight = origin.x + size.width;
    float thisBottom = origin.y;
    float thisTop = origin.y + size.height;
    // Example: a width of -2 at x 0 gives the edges 0 and -2, which are swapped to left -2 and
    // right 0.
    if (thisRight < thisLeft) std::swap(thisLeft, thisRight);
    if (thisTop < thisBottom) std::swap(thisTop, thisBottom);

    float otherLeft = rect.origin.x;
    float otherRight = rect.origin.x + rect.size.width;
    float otherBottom = rect.origin.y;
    float otherTop = rect.origin.y + rect.size.height;
    if (otherRight < otherLeft) std::swap(otherLeft, otherRight);
    if (otherTop < otherBottom) std::swap(otherTop, otherBottom);

    float left = std::min(thisLeft, otherLeft);
    float right = std::max(thisRight, otherRight);
    float bottom = std::min(thisBottom, otherBottom);
    float top = std::max(thisTop, otherTop);
    return Rect(left, bottom, right - left, top - bottom);
}

}  // namespace tarvo2d
