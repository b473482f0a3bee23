/*
 * Checks the scalar helpers. lerp extrapolates past 1, and hashCombine must reproduce a fixed
 * table of 32-bit results, including one that wraps around. smooth moves a value toward its target
 * by elapsed / (elapsed + responseTime) of the gap, and it uses a separate time when the target
 * lies below the value.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "math/MathBase.h"

using namespace tarvo2d;

TEST(MathBase, LerpWeightsBothEnds) {
    EXPECT_FLOAT_EQ(lerp(2.0f, 4.0f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(lerp(2.0f, 4.0f, 1.0f), 4.0f);
    EXPECT_FLOAT_EQ(lerp(2.0f, 4.0f, 0.25f), 2.5f);
    EXPECT_FLOAT_EQ(lerp(2.0f, 4.0f, 2.0f), 6.0f);  // no clamping
}

TEST(MathBase, HashCombineIsThirtyTwoBitGoldenRatioMix) {
    struct Case {
        uint32_t seed;
        uint32_t value;
        uint32_t expected;
    };
    const Case cases[] = {
        {0u, 0u, 0x9E3779B9u},
        {1u, 2u, 0x9E3779FAu},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0x21C88688u},  // wraps around
        {0x12345678u, 0x9ABCDEF0u, 0xD8A35A3Fu},
    };
    for (const Case& c : cases) {
        uint32_t seed = c.seed;
        // hashCombine updates the seed in place, so a copy of it is mixed and then compared.
        hashCombine(seed, c.value);
        EXPECT_EQ(seed, c.expected) << std::hex << c.seed << " " << c.value;
    }
}

TEST(MathBase, SmoothMovesOnlyWithPositiveElapsed) {
    float x = 0.0f;
    smooth(&x, 10.0f, 0.0f, 1.0f);
    EXPECT_EQ(x, 0.0f);
    smooth(&x, 10.0f, -1.0f, 1.0f);
    EXPECT_EQ(x, 0.0f);
    smooth(&x, 10.0f, 1.0f, 1.0f);
    // 1 / (1 + 1) of the gap of 10 gives 5. The next call then adds 3 / (3 + 1) of the remaining
    // 5, which is 3.75, for 8.75.
    EXPECT_EQ(x, 5.0f);
    smooth(&x, 10.0f, 3.0f, 1.0f);
    EXPECT_EQ(x, 8.75f);
}

TEST(MathBase, SmoothPicksRiseOrFallTime) {
    float rising = 0.0f;
    smooth(&rising, 10.0f, 1.0f, 1.0f, 3.0f);  // target above: rise time 1
    EXPECT_EQ(rising, 5.0f);
    float falling = 10.0f;
    smooth(&falling, 0.0f, 1.0f, 1.0f, 3.0f);  // target below: fall time 3
    // A fall time of 3 moves the value 1 / (1 + 3) of the gap of 10, so 10 drops to 7.5.
    EXPECT_EQ(falling, 7.5f);
}
