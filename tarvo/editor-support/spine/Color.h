// spine::Color: four float channels, nominally 0..1. Thread: main thread only.
#pragma once

#include "editor-support/spine/MathUtil.h"
#include "editor-support/spine/SpineObject.h"

namespace spine {

// Holds four float colour channels. The four-value constructor, both set overloads and add pass
// each channel through MathUtil::clamp into 0..1. The default constructor sets all four to zero.
// Copy construction and assignment take the channels as they are, without clamping. For example,
// add(0.5, 0, 0, 0) on r = 0.8 stores r = 1, not 1.3.
class Color : public SpineObject {
public:
    Color() : r(0), g(0), b(0), a(0) {}
    Color(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) { clamp(); }
    Color(const Color& other) : SpineObject(), r(other.r), g(other.g), b(other.b), a(other.a) {}
    Color& operator=(const Color& other) {
        r = other.r;
        g = other.g;
        b = other.b;
        a = other.a;
        return *this;
    }

    Color& set(float nr, float ng, float nb, float na) {
        r = nr;
        g = ng;
        b = nb;
        a = na;
        return clamp();
    }
    Color& set(const Color& other) { return set(other.r, other.g, other.b, other.a); }
    Color& add(float dr, float dg, float db, float da) { return set(r + dr, g + dg, b + db, a + da); }

    Color& clamp() {
        r = MathUtil::clamp(r, 0, 1);
        g = MathUtil::clamp(g, 0, 1);
        b = MathUtil::clamp(b, 0, 1);
        a = MathUtil::clamp(a, 0, 1);
        return *this;
    }

    float r, g, b, a;
};

}  // namespace spine
