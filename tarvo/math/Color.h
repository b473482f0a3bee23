// Colour values: bytes (Color3B, Color4B, 0 to 255) and floats (Color3F,
// Color4F, nominally 0 to 1). Plain values; any thread.
//
// Float to byte conversion multiplies by 255, limits the result to 0..255 and
// truncates; byte to float divides by 255.
#pragma once

#include <cstdint>

namespace tarvo2d {

struct Color3B;
struct Color4B;
struct Color4F;

// channel x 255 limited to 0..255 (NaN gives 0), then truncated.
uint8_t colorFloatToByte(float channel);

struct Color3B {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    constexpr Color3B() {}
    constexpr Color3B(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
    // Drops the alpha.
    explicit Color3B(const Color4B& color);
    explicit Color3B(const Color4F& color);

    bool operator==(const Color3B& rhs) const { return r == rhs.r && g == rhs.g && b == rhs.b; }
    bool operator!=(const Color3B& rhs) const { return !(*this == rhs); }
    // Same r, g, b and an alpha of 255.
    bool operator==(const Color4B& rhs) const;
    bool operator!=(const Color4B& rhs) const { return !(*this == rhs); }
    bool operator==(const Color4F& rhs) const;
    bool operator!=(const Color4F& rhs) const { return !(*this == rhs); }
};

struct Color4B {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr Color4B() {}
    constexpr Color4B(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
        : r(red), g(green), b(blue), a(alpha) {}
    explicit Color4B(const Color3B& color, uint8_t alpha = 255)
        : r(color.r), g(color.g), b(color.b), a(alpha) {}
    explicit Color4B(const Color4F& color);

    bool operator==(const Color4B& rhs) const { return r == rhs.r && g == rhs.g && b == rhs.b && a == rhs.a; }
    bool operator!=(const Color4B& rhs) const { return !(*this == rhs); }
    bool operator==(const Color3B& rhs) const { return rhs == *this; }
    bool operator!=(const Color3B& rhs) const { return !(*this == rhs); }
    bool operator==(const Color4F& rhs) const;
    bool operator!=(const Color4F& rhs) const { return !(*this == rhs); }
};

struct Color3F {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    constexpr Color3F() {}
    constexpr Color3F(float red, float green, float blue) : r(red), g(green), b(blue) {}

    bool operator==(const Color3F& rhs) const { return r == rhs.r && g == rhs.g && b == rhs.b; }
    bool operator!=(const Color3F& rhs) const { return !(*this == rhs); }
};

struct Color4F {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color4F() {}
    constexpr Color4F(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    // Bytes / 255, with the given alpha.
    explicit Color4F(const Color3B& color, float alpha = 1.0f);
    // Bytes / 255.
    explicit Color4F(const Color4B& color);

    bool operator==(const Color4F& rhs) const { return r == rhs.r && g == rhs.g && b == rhs.b && a == rhs.a; }
    bool operator!=(const Color4F& rhs) const { return !(*this == rhs); }
    // Alpha exactly 1 and this colour converted to bytes equals `rhs`.
    bool operator==(const Color3B& rhs) const;
    bool operator!=(const Color3B& rhs) const { return !(*this == rhs); }
    // `rhs` converted to floats equals this exactly.
    bool operator==(const Color4B& rhs) const;
    bool operator!=(const Color4B& rhs) const { return !(*this == rhs); }
};

}  // namespace tarvo2d
