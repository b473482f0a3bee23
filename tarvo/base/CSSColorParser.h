// CSS colour parsing for the canvas's fill and stroke styles.
//
// `parseCssColor` reads the CSS named colours, "#rgb", "#rrggbb", and the
// functional forms rgb(), rgba(), hsl() and hsla(). Text it cannot read gives
// opaque black; it never reports an error. Needs only the C library; the
// named-colour table is built once at start-up and read-only afterwards, so
// any thread may call it.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo2d {

// A parsed colour: bytes for red, green and blue, alpha as a float 0 to 1.
struct CssColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    float a = 1.0f;

    bool operator==(const CssColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const CssColor& o) const { return !(*this == o); }
};

// Spaces (0x20 only) are ignored and letters compared without case.
CssColor parseCssColor(const std::string& text);

}  // namespace tarvo2d
