/*
 * Tests the colour types: default values, conversion between float and byte channels (clamped to
 * 0..255, then truncated), byte-to-float division by 255, and equality across the 3- and 4-channel
 * forms. When a 3-channel colour is compared with a 4-channel one, alpha must be full.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/Color.h"

using namespace tarvo2d;

TEST(Color, Defaults) {
    EXPECT_EQ(Color3B(), Color3B(0, 0, 0));
    EXPECT_EQ(Color4B(), Color4B(0, 0, 0, 0));
    EXPECT_EQ(Color4F(), Color4F(0, 0, 0, 0));
    EXPECT_EQ(Color3F(), Color3F(0, 0, 0));
}

TEST(Color, FloatToByteClampsThenTruncates) {
    // Out-of-range channels are limited to 0..255 before truncation.
    EXPECT_EQ(Color4B(Color4F(1.5f, -0.1f, 0.5f, 1.0f)), Color4B(255, 0, 127, 255));
    struct Case {
        float channel;
        uint8_t byte;
    };
    const Case cases[] = {
        {0.0f, 0},     {1.0f, 255},    {0.999f, 254},  // 254.745 truncated
        {0.5f, 127},   {-5.0f, 0},     {100.0f, 255},
        {1.0f / 255.0f, 1}, {INFINITY, 255}, {-INFINITY, 0}, {NAN, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colorFloatToByte(c.channel), c.byte) << c.channel;
    }
    // Converting to Color3B drops alpha. 0.2 × 255 = 51.
    EXPECT_EQ(Color3B(Color4F(2.0f, 0.2f, -1.0f, 0.0f)), Color3B(255, 51, 0));
}

TEST(Color, ByteToFloatDividesBy255) {
    // Exact float equality holds here: 51/255 gives 0.2f and 102/255 gives 0.4f.
    EXPECT_EQ(Color4F(Color4B(255, 0, 51, 102)), Color4F(1.0f, 0.0f, 0.2f, 0.4f));
    // A Color3B gains full alpha: 1.0 as a float, or 255 as a byte at 367.
    EXPECT_EQ(Color4F(Color3B(255, 153, 0)), Color4F(1.0f, 0.6f, 0.0f, 1.0f));
    EXPECT_EQ(Color4F(Color3B(255, 153, 0), 0.25f), Color4F(1.0f, 0.6f, 0.0f, 0.25f));
    EXPECT_EQ(Color4B(Color3B(1, 2, 3)), Color4B(1, 2, 3, 255));
    EXPECT_EQ(Color3B(Color4B(1, 2, 3, 4)), Color3B(1, 2, 3));
}

TEST(Color, MixedEquality) {
    // Color3B equals a Color4B only when the alpha is 255.
    EXPECT_TRUE(Color3B(1, 2, 3) == Color4B(1, 2, 3, 255));
    EXPECT_FALSE(Color3B(1, 2, 3) == Color4B(1, 2, 3, 254));
    EXPECT_TRUE(Color4B(1, 2, 3, 254) != Color3B(1, 2, 3));

    // Color4F equals a Color3B when its alpha is exactly 1 and its bytes match.
    EXPECT_TRUE(Color4F(1.0f, 0.2f, 0.0f, 1.0f) == Color3B(255, 51, 0));
    EXPECT_FALSE(Color4F(1.0f, 0.2f, 0.0f, 0.99f) == Color3B(255, 51, 0));
    EXPECT_TRUE(Color3B(255, 51, 0) == Color4F(1.0f, 0.2f, 0.0f, 1.0f));

    // Color4F equals a Color4B when the bytes as floats are exactly equal.
    EXPECT_TRUE(Color4F(1.0f, 0.2f, 0.0f, 0.4f) == Color4B(255, 51, 0, 102));
    EXPECT_FALSE(Color4F(1.0f, 0.2f, 0.0f, 0.41f) == Color4B(255, 51, 0, 102));
    EXPECT_TRUE(Color4B(255, 51, 0, 102) == Color4F(1.0f, 0.2f, 0.0f, 0.4f));

    EXPECT_NE(Color4F(0, 0, 0, 1), Color4F(0, 0, 0, 0.5f));
    EXPECT_NE(Color3F(0, 0, 1), Color3F(0, 0, 0));
}
