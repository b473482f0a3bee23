/*
 * Converts between byte and float colours and compares across the types. Every float-to-byte step
 * goes through colorFloatToByte, and each mixed comparison is forwarded to one implementation.
 */
#include "math/Color.h"

namespace tarvo2d {

uint8_t colorFloatToByte(float channel) {
    float v = channel * 255.0f;
    // Written as a negated greater-than so that NaN, zero and negatives all give 0; for example,
    // 0.5 gives 127.5, which is truncated to 127.
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= 255.0f) {
        return 255;
    }
    return static_cast<uint8_t>(v);
}

Color3B::Color3B(const Color4B& color) : r(color.r), g(color.g), b(color.b) {}

Color3B::Color3B(const Color4F& color)
    : r(colorFloatToByte(color.r)), g(colorFloatToByte(color.g)), b(colorFloatToByte(color.b)) {}

bool Color3B::operator==(const Color4B& rhs) const {
    return r == rhs.r && g == rhs.g && b == rhs.b && rhs.a == 255;
}

bool Color3B::operator==(const Color4F& rhs) const {
    return rhs == *this;
}

Color4B::Color4B(const Color4F& color)
    : r(colorFloatToByte(color.r)),
      g(colorFloatToByte(color.g)),
      b(colorFloatToByte(color.b)),
      a(colorFloatToByte(color.a)) {}

bool Color4B::operator==(const Color4F& rhs) const {
    return rhs == *this;
}

Color4F::Color4F(const Color3B& color, float alpha)
    : r(color.r / 255.0f), g(color.g / 255.0f), b(color.b / 255.0f), a(alpha) {}

Color4F::Color4F(const Color4B& color)
    : r(color.r / 255.0f), g(color.g / 255.0f), b(color.b / 255.0f), a(color.a / 255.0f) {}

bool Color4F::operator==(const Color3B& rhs) const {
    return a == 1.0f && Color3B(*this) == rhs;
}

bool Color4F::operator==(const Color4B& rhs) const {
    // Exact float comparison: Color4F(0.5, 0.5, 0.5, 1) never equals any Color4B, since neither
    // 127/255 nor 128/255 is 0.5.
    return *this == Color4F(rhs);
}

}  // namespace tarvo2d
