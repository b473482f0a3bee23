/*
 * Tests Size and Rect. Size has arithmetic and comparison within a small float tolerance. Rect has
 * edges and midpoints, point containment with the edges included, tests against other rectangles
 * and circles, and two ways of combining rectangles that treat negative extents differently.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/Geometry.h"

using namespace tarvo2d;

TEST(Size, ArithmeticAndEpsilonEquality) {
    Size s(4, 6);
    EXPECT_EQ(s + Size(1, 2), Size(5, 8));
    EXPECT_EQ(s - Size(1, 2), Size(3, 4));
    EXPECT_EQ(s * 0.5f, Size(2, 3));
    // Division has no guard, as 405 shows.
    EXPECT_EQ(s / 2.0f, Size(2, 3));
    EXPECT_TRUE(std::isinf((s / 0.0f).width));  // no zero test
    // A difference of 1e-8 is within the tolerance, but 0.001 at 407 is not.
    EXPECT_TRUE(Size(1, 1).equals(Size(1 + 1e-8f, 1)));
    EXPECT_FALSE(Size(1, 1).equals(Size(1.001f, 1)));
    s.setWidth(9);
    s.setHeight(8);
    EXPECT_EQ(s, Size(9, 8));
    EXPECT_EQ(Size(), Size::kZero);
}

TEST(Rect, EdgesAndMidpoints) {
    Rect r(1, 2, 10, 20);
    EXPECT_EQ(r.getMinX(), 1.0f);
    // The midpoint is x + width / 2 = 1 + 5 = 6. The maximum at 418 is 1 + 10 = 11.
    EXPECT_EQ(r.getMidX(), 6.0f);
    EXPECT_EQ(r.getMaxX(), 11.0f);
    EXPECT_EQ(r.getMinY(), 2.0f);
    EXPECT_EQ(r.getMidY(), 12.0f);
    EXPECT_EQ(r.getMaxY(), 22.0f);
    EXPECT_EQ(Rect(), Rect::kZero);
}

TEST(Rect, ContainsPointIncludesEdges) {
    Rect r(0, 0, 10, 10);
    struct Case {
        Vec2 p;
        bool inside;
    };
    const Case cases[] = {
        {{10, 10}, true}, {{0, 0}, true},     {{5, 5}, true},  {{10, 0}, true},
        {{10.001f, 5}, false}, {{5, -0.001f}, false}, {{-1, -1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
    }
}

TEST(Rect, IntersectsRect) {
    Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.intersectsRect(Rect(5, 5, 10, 10)));
    // Rectangles that only share the corner (10, 10) still intersect.
    EXPECT_TRUE(r.intersectsRect(Rect(10, 10, 5, 5)));  // touching corner
    EXPECT_TRUE(r.intersectsRect(Rect(2, 2, 1, 1)));    // inside
    EXPECT_FALSE(r.intersectsRect(Rect(10.5f, 0, 5, 5)));
    EXPECT_FALSE(r.intersectsRect(Rect(0, -6, 5, 5)));
}

TEST(Rect, IntersectsCircle) {
    Rect r(0, 0, 10, 10);
    struct Case {
        const char* name;
        Vec2 center;
        float radius;
        bool hit;
    };
    const Case cases[] = {
        {"centre inside", {5, 5}, 1, true},
        {"beside an edge, reaching it", {12, 5}, 2, true},
        {"beside an edge, short of it", {12.5f, 5}, 2, false},
        {"off the corner, reaching it", {13, 14}, 5, true},        // 3-4-5 to (10, 10)
        {"off the corner, short of it", {13, 14}, 4.9f, false},
        {"far away", {100, 100}, 5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.intersectsCircle(c.center, c.radius), c.hit) << c.name;
    }
}

TEST(Rect, MergeAndUnion) {
    Rect a(0, 0, 2, 2);
    // The x range 0..2 merged with 5..6 gives 0..6, a width of 6. The y range 0..2 merged with
    // -1..0 gives -1..2, a height of 3.
    a.merge(Rect(5, -1, 1, 1));
    EXPECT_EQ(a, Rect(0, -1, 6, 3));

    Rect u = Rect(0, 0, 2, 2).unionWithRect(Rect(5, -1, 1, 1));
    EXPECT_EQ(u, Rect(0, -1, 6, 3));
    // A negative width or height swaps that rectangle's edges first.
    Rect flipped(4, 4, -2, -2);  // spans 2..4
    EXPECT_EQ(Rect(0, 0, 1, 1).unionWithRect(flipped), Rect(0, 0, 4, 4));
    // merge takes the edges as given: the flipped rectangle's max x is 2.
    Rect m(0, 0, 1, 1);
    m.merge(flipped);
    EXPECT_EQ(m, Rect(0, 0, 2, 2));
    Rect n(10, 10, 1, 1);
    n.merge(flipped);  // min of x (10, 4) and of max x (11, 2)
    // Likewise, max y is max(11, 2) = 11 and min y is 4, so both extents are 7.
    EXPECT_EQ(n, Rect(4, 4, 7, 7));
}

TEST(Rect, EqualsWithinFloatEpsilon) {
    // Each of the four fields is compared with the same small tolerance as Size. A difference of
    // 0.01 in width fails.
    EXPECT_TRUE(Rect(1, 1, 2, 2).equals(Rect(1 + 1e-8f, 1, 2, 2 + 1e-8f)));
    EXPECT_FALSE(Rect(1, 1, 2, 2).equals(Rect(1, 1, 2.01f, 2)));
}
