/*
 * Turns CSS colour text into a CssColor. parseCssColor drops ASCII spaces and lowercases the text,
 * then tries the named-colour table, then the hex forms when the text starts with '#', then the
 * rgb(), rgba(), hsl() and hsla() forms. Every unreadable input goes through opaqueBlack, so a
 * caller cannot tell bad text from an explicit black. Numbers are read with strtof or strtoll,
 * which take the leading number and ignore what follows, and are then clamped by clampUnit or
 * byteOfFloat. HSL is converted to RGB through wrapHue and hue, which compute each channel from
 * two values, m1 and m2.
 */
#include "base/CSSColorParser.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarvo2d {

namespace {

// One row of the keyword table; alpha is a float so that "transparent" can carry 0 while every
// keyword row carries 1.
struct NamedColor {
    const char* name;
    uint8_t r;
    uint8_t g;
    uint8_t b;
    float a;
};

// "transparent", then the CSS Level 3 extended colour keywords in alphabetical
// order (both the gray and grey spellings). Searched first to last.
constexpr NamedColor kNamedColors[] = {
    {"transparent", 0, 0, 0, 0.0f},
    {"aliceblue", 240, 248, 255, 1.0f},
    {"antiquewhite", 250, 235, 215, 1.0f},
    {"aqua", 0, 255, 255, 1.0f},
    {"aquamarine", 127, 255, 212, 1.0f},
    {"azure", 240, 255, 255, 1.0f},
    {"beige", 245, 245, 220, 1.0f},
    {"bisque", 255, 228, 196, 1.0f},
    {"black", 0, 0, 0, 1.0f},
    {"blanchedalmond", 255, 235, 205, 1.0f},
    {"blue", 0, 0, 255, 1.0f},
    {"blueviolet", 138, 43, 226, 1.0f},
    {"brown", 165, 42, 42, 1.0f},
    {"burlywood", 222, 184, 135, 1.0f},
    {"cadetblue", 95, 158, 160, 1.0f},
    {"chartreuse", 127, 255, 0, 1.0f},
    {"chocolate", 210, 105, 30, 1.0f},
    {"coral", 255, 127, 80, 1.0f},
    {"cornflowerblue", 100, 149, 237, 1.0f},
    {"cornsilk", 255, 248, 220, 1.0f},
    {"crimson", 220, 20, 60, 1.0f},
    {"cyan", 0, 255, 255, 1.0f},
    {"darkblue", 0, 0, 139, 1.0f},
    {"darkcyan", 0, 139, 139, 1.0f},
    {"darkgoldenrod", 184, 134, 11, 1.0f},
    {"darkgray", 169, 169, 169, 1.0f},
    {"darkgreen", 0, 100, 0, 1.0f},
    {"darkgrey", 169, 169, 169, 1.0f},
    {"darkkhaki", 189, 183, 107, 1.0f},
    {"darkmagenta", 139, 0, 139, 1.0f},
    {"darkolivegreen", 85, 107, 47, 1.0f},
    {"darkorange", 255, 140, 0, 1.0f},
    {"darkorchid", 153, 50, 204, 1.0f},
    {"darkred", 139, 0, 0, 1.0f},
    {"darksalmon", 233, 150, 122, 1.0f},
    {"darkseagreen", 143, 188, 143, 1.0f},
    {"darkslateblue", 72, 61, 139, 1.0f},
    {"darkslategray", 47, 79, 79, 1.0f},
    {"darkslategrey", 47, 79, 79, 1.0f},
    {"darkturquoise", 0, 206, 209, 1.0f},
    {"darkviolet", 148, 0, 211, 1.0f},
    {"deeppink", 255, 20, 147, 1.0f},
    {"deepskyblue", 0, 191, 255, 1.0f},
    {"dimgray", 105, 105, 105, 1.0f},
    {"dimgrey", 105, 105, 105, 1.0f},
    {"dodgerblue", 30, 144, 255, 1.0f},
    {"firebrick", 178, 34, 34, 1.0f},
    {"floralwhite", 255, 250, 240, 1.0f},
    {"forestgreen", 34, 139, 34, 1.0f},
    {"fuchsia", 255, 0, 255, 1.0f},
    {"gainsboro", 220, 220, 220, 1.0f},
    {"ghostwhite", 248, 248, 255, 1.0f},
    {"gold", 255, 215, 0, 1.0f},
    {"goldenrod", 218, 165, 32, 1.0f},
    {"gray", 128, 128, 128, 1.0f},
    {"green", 0, 128, 0, 1.0f},
    {"greenyellow", 173, 255, 47, 1.0f},
    {"grey", 128, 128, 128, 1.0f},
    {"honeydew", 240, 255, 240, 1.0f},
    {"hotpink", 255, 105, 180, 1.0f},
    {"indianred", 205, 92, 92, 1.0f},
    {"indigo", 75, 0, 130, 1.0f},
    {"ivory", 255, 255, 240, 1.0f},
    {"khaki", 240, 230, 140, 1.0f},
    {"lavender", 230, 230, 250, 1.0f},
    {"lavenderblush", 255, 240, 245, 1.0f},
    {"lawngreen", 124, 252, 0, 1.0f},
    {"lemonchiffon", 255, 250, 205, 1.0f},
    {"lightblue", 173, 216, 230, 1.0f},
    {"lightcoral", 240, 128, 128, 1.0f},
    {"lightcyan", 224, 255, 255, 1.0f},
    {"lightgoldenrodyellow", 250, 250, 210, 1.0f},
    {"lightgray", 211, 211, 211, 1.0f},
    {"lightgreen", 144, 238, 144, 1.0f},
    {"lightgrey", 211, 211, 211, 1.0f},
    {"lightpink", 255, 182, 193, 1.0f},
    {"lightsalmon", 255, 160, 122, 1.0f},
    {"lightseagreen", 32, 178, 170, 1.0f},
    {"lightskyblue", 135, 206, 250, 1.0f},
    {"lightslategray", 119, 136, 153, 1.0f},
    {"lightslategrey", 119, 136, 153, 1.0f},
    {"lightsteelblue", 176, 196, 222, 1.0f},
    {"lightyellow", 255, 255, 224, 1.0f},
    {"lime", 0, 255, 0, 1.0f},
    {"limegreen", 50, 205, 50, 1.0f},
    {"linen", 250, 240, 230, 1.0f},
    {"magenta", 255, 0, 255, 1.0f},
    {"maroon", 128, 0, 0, 1.0f},
    {"mediumaquamarine", 102, 205, 170, 1.0f},
    {"mediumblue", 0, 0, 205, 1.0f},
    {"mediumorchid", 186, 85, 211, 1.0f},
    {"mediumpurple", 147, 112, 219, 1.0f},
    {"mediumseagreen", 60, 179, 113, 1.0f},
    {"mediumslateblue", 123, 104, 238, 1.0f},
    {"mediumspringgreen", 0, 250, 154, 1.0f},
    {"mediumturquoise", 72, 209, 204, 1.0f},
    {"mediumvioletred", 199, 21, 133, 1.0f},
    {"midnightblue", 25, 25, 112, 1.0f},
    {"mintcream", 245, 255, 250, 1.0f},
    {"mistyrose", 255, 228, 225, 1.0f},
    {"moccasin", 255, 228, 181, 1.0f},
    {"navajowhite", 255, 222, 173, 1.0f},
    {"navy", 0, 0, 128, 1.0f},
    {"oldlace", 253, 245, 230, 1.0f},
    {"olive", 128, 128, 0, 1.0f},
    {"olivedrab", 107, 142, 35, 1.0f},
    {"orange", 255, 165, 0, 1.0f},
    {"orangered", 255, 69, 0, 1.0f},
    {"orchid", 218, 112, 214, 1.0f},
    {"palegoldenrod", 238, 232, 170, 1.0f},
    {"palegreen", 152, 251, 152, 1.0f},
    {"paleturquoise", 175, 238, 238, 1.0f},
    {"palevioletred", 219, 112, 147, 1.0f},
    {"papayawhip", 255, 239, 213, 1.0f},
    {"peachpuff", 255, 218, 185, 1.0f},
    {"peru", 205, 133, 63, 1.0f},
    {"pink", 255, 192, 203, 1.0f},
    {"plum", 221, 160, 221, 1.0f},
    {"powderblue", 176, 224, 230, 1.0f},
    {"purple", 128, 0, 128, 1.0f},
    {"red", 255, 0, 0, 1.0f},
    {"rosybrown", 188, 143, 143, 1.0f},
    {"royalblue", 65, 105, 225, 1.0f},
    {"saddlebrown", 139, 69, 19, 1.0f},
    {"salmon", 250, 128, 114, 1.0f},
    {"sandybrown", 244, 164, 96, 1.0f},
    {"seagreen", 46, 139, 87, 1.0f},
    {"seashell", 255, 245, 238, 1.0f},
    {"sienna", 160, 82, 45, 1.0f},
    {"silver", 192, 192, 192, 1.0f},
    {"skyblue", 135, 206, 235, 1.0f},
    {"slateblue", 106, 90, 205, 1.0f},
    {"slategray", 112, 128, 144, 1.0f},
    {"slategrey", 112, 128, 144, 1.0f},
    {"snow", 255, 250, 250, 1.0f},
    {"springgreen", 0, 255, 127, 1.0f},
    {"steelblue", 70, 130, 180, 1.0f},
    {"tan", 210, 180, 140, 1.0f},
    {"teal", 0, 128, 128, 1.0f},
    {"thistle", 216, 191, 216, 1.0f},
    {"tomato", 255, 99, 71, 1.0f},
    {"turquoise", 64, 224, 208, 1.0f},
    {"violet", 238, 130, 238, 1.0f},
    {"wheat", 245, 222, 179, 1.0f},
    {"white", 255, 255, 255, 1.0f},
    {"whitesmoke", 245, 245, 245, 1.0f},
    {"yellow", 255, 255, 0, 1.0f},
    {"yellowgreen", 154, 205, 50, 1.0f},
};
// Adding or removing a row without updating this count stops the build, so the table and its
// stated size cannot drift apart.
static_assert(sizeof(kNamedColors) / sizeof(kNamedColors[0]) == 148, "transparent plus 147 keywords");

// The red and blue channels sample the hue one third of a turn either side of green; these are
// those offsets in turns.
constexpr float kOneThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;

// The single fallback for every unreadable input; it relies on CssColor's defaults of r = g = b =
// 0 and a = 1.
CssColor opaqueBlack() {
    return CssColor{};
}

// Limits to 0..1; NaN gives 0.
float clampUnit(float f) {
    // Written as !(f > 0) rather than f <= 0 so that NaN, for which every comparison is false,
    // also lands here; -0.2 gives 0 and 1.7 gives 1.
    if (!(f > 0.0f)) {
        return 0.0f;
    }
    return f > 1.0f ? 1.0f : f;
}

// Rounds half away from zero and limits to 0..255; NaN gives 0.
uint8_t byteOfFloat(float f) {
    // std::round sends 127.5 to 128 and -0.5 to -1; the negative check then catches both negative
    // values and NaN.
    float v = std::round(f);
    if (!(v > 0.0f)) {
        return 0;
    }
    // The cast is reached only for 0 < v < 255, so it always fits in a byte.
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

bool endsWithPercent(const std::string& s) {
    // The emptiness check comes first because back() on an empty string is undefined.
    return !s.empty() && s.back() == '%';
}

// "50%" is 50 / 100 x 255; otherwise an integer (C strtoll, base 10).
uint8_t parseByteParameter(const std::string& s) {
    // strtof stops at the '%', so "50%" reads 50, giving 50 / 100 x 255 = 127.5, which rounds to
    // 128. Without '%', strtoll reads a leading integer: "300" clamps to 255, "-5" to 0, "12.7"
    // reads as 12, and text with no number reads as 0.
    if (endsWithPercent(s)) {
        return byteOfFloat(std::strtof(s.c_str(), nullptr) / 100.0f * 255.0f);
    }
    return byteOfFloat(static_cast<float>(std::strtoll(s.c_str(), nullptr, 10)));
}

// "50%" is 0.5; otherwise a float; limited to 0..1.
float parseFloatParameter(const std::string& s) {
    // strtof ignores the trailing '%' and gives 0 for text with no number; "150%" becomes 1.5 and
    // is clamped to 1.
    float f = std::strtof(s.c_str(), nullptr);
    if (endsWithPercent(s)) {
        f /= 100.0f;
    }
    return clampUnit(f);
}

// The hue in turns selects one of four pieces: below 1/6 a ramp rising from m1 to m2, below 1/2 a
// flat m2, below 2/3 a ramp falling back, and m1 from there on. Callers pass wrapHue's result plus
// or minus 1/3, which lies in [-1/3, 4/3], so a single wrap step brings it into [0, 1]. Example
// with m1 = 0, m2 = 1, h = 0.1: 0.6 < 1, so the result is 0.6, or 153 after scaling. A NaN hue
// fails every comparison and yields m1.
float hue(float m1, float m2, float h) {
    if (h < 0.0f) {
        h += 1.0f;
    } else if (h > 1.0f) {
        h -= 1.0f;
    }
    if (h * 6.0f < 1.0f) {
        return m1 + (m2 - m1) * h * 6.0f;
    }
    if (h * 2.0f < 1.0f) {
        return m2;
    }
    if (h * 3.0f < 2.0f) {
        return m1 + (m2 - m1) * (kTwoThirds - h) * 6.0f;
    }
    return m1;
}

// Brings a hue in turns into [0, 1]: 1 is added while h < 0 and subtracted
// while h > 1. For the values where that loop would end, fmod gives the same
// float; it also ends for the huge and infinite hues where the loop would not
// (h - 1 == h), which go to NaN like an unreadable hue.
float wrapHue(float h) {
    if (!std::isfinite(h)) {
        return std::nanf("");
    }
    if (h > 1.0f) {
        h = std::fmod(h, 1.0f);
        // fmod of an exact whole number such as 2.0 gives 0, while the loop would stop at 1 (since
        // 1 > 1 is false); this keeps 1.0, matching the loop.
        if (h == 0.0f) {
            h = 1.0f;
        }
    } else if (h < 0.0f) {
        // fmod keeps the sign of its input, so -1.25 becomes -0.25 and then 0.75, which is where
        // repeatedly adding 1 would also stop.
        h = std::fmod(h, 1.0f);
        if (h < 0.0f) {
            h += 1.0f;
        }
    }
    return h;
}

// Splits at ","; empty fields between commas stay, a field after a final
// comma is not produced.
std::vector<std::string> splitParameters(const std::string& s) {
    // "1,,2" gives "1", "", "2"; "1,2," gives "1", "2"; an empty string gives no fields. An empty
    // field later reads as 0 through strtof or strtoll.
    std::vector<std::string> fields;
    size_t start = 0;
    size_t comma;
    while ((comma = s.find(',', start)) != std::string::npos) {
        fields.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
    if (start < s.size()) {
        fields.push_back(s.substr(start));
    }
    return fields;
}

// The digits after '#' are read as one base-16 number; strtoll stops at the first character that
// is not a hex digit, so the value comes from the digits read up to that point.
CssColor parseHex(const std::string& s) {
    long long value = std::strtoll(s.c_str() + 1, nullptr, 16);
    CssColor c;
    if (s.size() == 4) {
        // A value read as negative (for example from "#-12") or wider than the digit count allows
        // falls back to black.
        if (value < 0 || value > 0xFFF) {
            return opaqueBlack();
        }
        // Multiplying a nibble by 17 repeats it in both halves of the byte: 0xA x 17 = 170 = 0xAA,
        // so "#f80" gives 255, 136, 0.
        c.r = static_cast<uint8_t>(((value >> 8) & 0xF) * 17);
        c.g = static_cast<uint8_t>(((value >> 4) & 0xF) * 17);
        c.b = static_cast<uint8_t>((value & 0xF) * 17);
        return c;
    }
    if (s.size() == 7) {
        if (value < 0 || value > 0xFFFFFF) {
            return opaqueBlack();
        }
        c.r = static_cast<uint8_t>((value >> 16) & 0xFF);
        c.g = static_cast<uint8_t>((value >> 8) & 0xFF);
        c.b = static_cast<uint8_t>(value & 0xFF);
        return c;
    }
    // Every other length, including a bare "#" and an eight-digit form, falls back to black.
    return opaqueBlack();
}

// params holds at least three entries (four when alpha is parsed), as checked by parseFunction.
// The hue is in degrees and divided by 360 to give turns, so "180" becomes 0.5; saturation and
// lightness accept fractions or percentages and are clamped to 0..1.
CssColor parseHsl(const std::vector<std::string>& params, float alpha) {
    float h = wrapHue(std::strtof(params[0].c_str(), nullptr) / 360.0f);
    float s = parseFloatParameter(params[1]);
    float l = parseFloatParameter(params[2]);
    // For l = 0.75 and s = 0.5: m2 = 0.75 + 0.5 - 0.375 = 0.875 and m1 = 1.5 - 0.875 = 0.625. With
    // s = 0, m1 = m2 = l, so every channel equals l; l = 0.25 then gives 63.75, which rounds to 64
    // for each byte.
    float m2 = l <= 0.5f ? l * (s + 1.0f) : l + s - l * s;
    float m1 = l * 2.0f - m2;
    CssColor c;
    c.r = byteOfFloat(hue(m1, m2, h + kOneThird) * 255.0f);
    c.g = byteOfFloat(hue(m1, m2, h) * 255.0f);
    c.b = byteOfFloat(hue(m1, m2, h - kOneThird) * 255.0f);
    c.a = clampUnit(alpha);
    return c;
}

// The text must contain '(' and its first ')' must be the final character; "rgb(1,2,3)x" is
// therefore black. Because the first ')' is also the last character, it always comes after '(', so
// the substring lengths below cannot underflow.
CssColor parseFunction(const std::string& s) {
    size_t open = s.find('(');
    size_t close = s.find(')');
    if (open == std::string::npos || close == std::string::npos || close + 1 != s.size()) {
        return opaqueBlack();
    }
    std::string name = s.substr(0, open);
    std::vector<std::string> params = splitParameters(s.substr(open + 1, close - open - 1));

    if (name == "rgba" || name == "rgb") {
        bool withAlpha = name == "rgba";
        // The count must match exactly: rgb() with four values, or rgba() with three, gives black
        // instead of ignoring or defaulting the extra or missing one.
        if (params.size() != (withAlpha ? 4u : 3u)) {
            return opaqueBlack();
        }
        CssColor c;
        c.r = parseByteParameter(params[0]);
        c.g = parseByteParameter(params[1]);
        c.b = parseByteParameter(params[2]);
        // Alpha accepts "0.5" or "50%" (both 0.5); "2" clamps to 1.
        c.a = withAlpha ? parseFloatParameter(params[3]) : 1.0f;
        return c;
    }
    if (name == "hsla" || name == "hsl") {
        bool withAlpha = name == "hsla";
        if (params.size() != (withAlpha ? 4u : 3u)) {
            return opaqueBlack();
        }
        return parseHsl(params, withAlpha ? parseFloatParameter(params[3]) : 1.0f);
    }
    return opaqueBlack();
}

}  // namespace

// Only the ASCII space is dropped, so a tab remains and causes every match to fail. tolower
// receives the character as unsigned char, because passing a negative char value to it is
// undefined.
CssColor parseCssColor(const std::string& text) {
    std::string s;
    s.reserve(text.size());
    for (char ch : text) {
        if (ch != ' ') {
            s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
        }
    }

    // A linear search from first to last; after space removal and lowercasing, the text must match
    // a table name exactly.
    for (const NamedColor& named : kNamedColors) {
        if (s == named.name) {
            CssColor c;
            c.r = named.r;
            c.g = named.g;
            c.b = named.b;
            c.a = named.a;
            return c;
        }
    }
    if (!s.empty() && s[0] == '#') {
        return parseHex(s);
    }
    // Everything else, including empty text, goes to parseFunction; with no '(' present it returns
    // black.
    return parseFunction(s);
}

}  // namespace tarvo2d
