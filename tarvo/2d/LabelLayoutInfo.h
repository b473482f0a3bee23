// The label's layout record: the 60-byte little-endian block that a script
// label writes and native code reads in place (fonts, layout and renderer
// all read it; field offsets are part of the script interface).
// Threads: main thread only (the record lives in script memory).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo2d {

// A colour of four bytes in the order red, green, blue, alpha.
struct LabelColor4B {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
};

#pragma pack(push, 1)
struct LabelLayoutInfo {
    float lineHeight = 0.0f;   // distance between rows
    float outlineSize = 0.0f;  // > 0 enables the outline and a distance-field atlas
    float spaceX = 0.0f;       // extra advance after every glyph
    float width = 0.0f;        // box width (truncated to an integer)
    float height = 0.0f;       // box height (truncated to an integer)
    float anchorX = 0.0f;
    float anchorY = 0.0f;
    float shadowX = 0.0f;
    float shadowY = 0.0f;
    int32_t shadowBlur = 0;  // >= 0 enables the shadow
    LabelColor4B shadowColor;
    LabelColor4B color;
    LabelColor4B outlineColor;
    // Flags: a script may write any byte here; zero is off, anything else on.
    // They are bytes, not bool, so no value a script writes is an invalid load.
    uint8_t wrap = 0;
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    int8_t valign = 0;    // 0 top, 1 center, 2 bottom
    int8_t halign = 0;    // 0 left, 1 center, 2 right
    int8_t overflow = 0;  // 0 none, 1 clamp, 2 shrink, 3 resize height
    uint8_t reserved = 0;
};
#pragma pack(pop)

static_assert(offsetof(LabelLayoutInfo, shadowBlur) == 36, "layout record offsets");
static_assert(offsetof(LabelLayoutInfo, outlineColor) == 48, "layout record offsets");
static_assert(offsetof(LabelLayoutInfo, overflow) == 58, "layout record offsets");
static_assert(sizeof(LabelLayoutInfo) == 60, "the layout record is 60 bytes");

}  // namespace tarvo2d
