#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/CSSColorParser.h"

namespace tarvo2d {
// Readable failures.
void PrintTo(const CssColor& c, std::ostream* os) {
    *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << c.a << ")";
}
}  // namespace tarvo2d

using namespace tarvo2d;

namespace {

CssColor rgba(uint8_t r, uint8_t g, uint8_t b, float a) {
    CssColor c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = a;
    return c;
}

const CssColor kBlack = rgba(0, 0, 0, 1.0f);

struct Case {
    const char* text;
    CssColor expected;
};

void runTable(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(parseCssColor(cases[i].text), cases[i].expected) << "text: \"" << cases[i].text << "\"";
    }
}

}  // namespace

TEST(CSSColorParser, NamedColours) {
    const Case cases[] = {
        {"red", rgba(255, 0, 0, 1)},
        {"Red", rgba(255, 0, 0, 1)},
        {"  red  ", rgba(255, 0, 0, 1)},
        {"R E D", rgba(255, 0, 0, 1)},  // every space is dropped
        {"transparent", rgba(0, 0, 0, 0)},
        {"aliceblue", rgba(240, 248, 255, 1)},
        {"yellowgreen", rgba(154, 205, 50, 1)},
        {"gray", rgba(128, 128, 128, 1)},
        {"grey", rgba(128, 128, 128, 1)},
        {"DarkSlateGrey", rgba(47, 79, 79, 1)},
        {"lightgoldenrodyellow", rgba(250, 250, 210, 1)},
        {"rebeccapurple", kBlack},  // not a level 3 keyword
        {"\tred", kBlack},          // only 0x20 is a space here
        {"", kBlack},
        {"notacolour", kBlack},
    };
    runTable(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(CSSColorParser, HexForms) {
    const Case cases[] = {
        {"#abc", rgba(170, 187, 204, 1)},
        {"#ABCDEF", rgba(171, 205, 239, 1)},
        {"#fff", rgba(255, 255, 255, 1)},
        {"#000000", kBlack},
        {"# 1 2 3", rgba(17, 34, 51, 1)},
        {"#abcd", kBlack},   // neither 4 nor 7 characters
        {"#", kBlack},
        {"#abcdef0", kBlack},
        {"#zzz", kBlack},    // no hexadecimal digits: the value 0
        {"#1zz", rgba(0, 0, 17, 1)},  // the longest valid prefix, "1"
        {"#-12", kBlack},    // negative
        {"#-12345", kBlack},
    };
    runTable(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(CSSColorParser, RgbAndRgba) {
    const Case cases[] = {
        {"rgb(300,-5,50%)", rgba(255, 0, 128, 1)},
        {"rgb(1,2,3)", rgba(1, 2, 3, 1)},
        {"RGB( 10 , 20 , 30 )", rgba(10, 20, 30, 1)},
        {"rgb(100%,0%,0%)", rgba(255, 0, 0, 1)},
        {"rgb(1.9,2,3)", rgba(1, 2, 3, 1)},      // integers: "1.9" reads as 1
        {"rgb(1,,3)", rgba(1, 0, 3, 1)},          // an empty field reads as 0
        {"rgb(1,2,3,)", rgba(1, 2, 3, 1)},        // no field after a final comma
        {"rgb(1,2)", kBlack},
        {"rgb(1,2,3,4)", kBlack},
        {"rgb()", kBlack},
        {"rgba(0,0,0,0.5)", rgba(0, 0, 0, 0.5f)},
        {"rgba(0,0,0)", kBlack},
        {"rgba(0,0,0,2)", rgba(0, 0, 0, 1)},
        {"rgba(0,0,0,-1)", rgba(0, 0, 0, 0)},
        {"rgba(1,2,3,50%)", rgba(1, 2, 3, 0.5f)},
        {"rgba(1,2,3,nan)", rgba(1, 2, 3, 0)},   // an unreadable alpha is 0
        {"rgb(1,2,3)x", kBlack},                  // ")" must be the last character
        {"rgb(1,2,3))", kBlack},
        {"rgb1,2,3)", kBlack},
        {"rgb(1,2,3", kBlack},
        {"foo(1,2,3)", kBlack},
    };
    runTable(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(CSSColorParser, HslAndHsla) {
    const Case cases[] = {
        {"hsl(120,100%,50%)", rgba(0, 255, 0, 1)},
        {"hsl(-240,100%,50%)", rgba(0, 255, 0, 1)},
        {"hsl(0,100%,50%)", rgba(255, 0, 0, 1)},
        {"hsl(240,100%,50%)", rgba(0, 0, 255, 1)},
        {"hsl(360,100%,50%)", rgba(255, 0, 0, 1)},
        {"hsl(720,100%,50%)", rgba(255, 0, 0, 1)},
        {"hsl(0,0%,100%)", rgba(255, 255, 255, 1)},
        {"hsl(0,0%,50%)", rgba(128, 128, 128, 1)},
        {"hsl(60,100%,25%)", rgba(128, 128, 0, 1)},
        {"hsl(30,100%,75%)", rgba(255, 191, 128, 1)},
        {"hsla(0,100%,50%,0.25)", rgba(255, 0, 0, 0.25f)},
        {"hsla(0,100%,50%,3)", rgba(255, 0, 0, 1)},
        {"hsla(0,100%,50%)", kBlack},
        {"hsl(0,100%,50%,1)", kBlack},
    };
    runTable(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(CSSColorParser, HugeAndInfiniteHuesEnd) {
    // Adding or subtracting 1 no longer changes such hues; they must still end.
    EXPECT_EQ(parseCssColor("hsl(1e30,100%,50%)").a, 1.0f);
    EXPECT_EQ(parseCssColor("hsl(-1e30,100%,50%)").a, 1.0f);
    // Hues that are not finite read like an unreadable one: every channel m1.
    EXPECT_EQ(parseCssColor("hsl(inf,100%,50%)"), rgba(0, 0, 0, 1));
    EXPECT_EQ(parseCssColor("hsl(-infinity,100%,75%)"), rgba(128, 128, 128, 1));
    EXPECT_EQ(parseCssColor("hsl(nan,100%,75%)"), rgba(128, 128, 128, 1));
    // A large but ordinary hue keeps the loop's answer: 3600000 degrees is 0.
    EXPECT_EQ(parseCssColor("hsl(3600000,100%,50%)"), rgba(255, 0, 0, 1));
}
