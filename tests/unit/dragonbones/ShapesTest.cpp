// Bounding-box shapes: point containment and segment intersection.
#include <gtest/gtest.h>

#include <cmath>

#include "editor-support/dragonbones/geom/Geometry.h"
#include "editor-support/dragonbones/model/BoundingBoxData.h"

using namespace dragonBones;

namespace {

// Borrows a shape of type T from the pool and sets its size; the caller returns it.
template <class T>
T* shape(float w, float h) {
    T* s = BaseObject::borrowObject<T>();
    s->width = w;
    s->height = h;
    return s;
}

TEST(DragonBonesShapes, PointContainment) {
    auto* rect = shape<RectangleBoundingBoxData>(10, 4);
    // The rectangle is centred on the origin: 10 × 4 spans x from -5 to 5 and y from -2 to 2,
    // edges included.
    EXPECT_TRUE(rect->containsPoint(5, 2));
    EXPECT_TRUE(rect->containsPoint(-5, -2));
    EXPECT_FALSE(rect->containsPoint(5.01f, 0));
    // A NaN coordinate fails every comparison and is reported outside.
    EXPECT_FALSE(rect->containsPoint(NAN, 0));
    auto* ellipse = shape<EllipseBoundingBoxData>(10, 4);
    EXPECT_TRUE(ellipse->containsPoint(0, 2));
    EXPECT_TRUE(ellipse->containsPoint(5, 0));
    // Semi-axes 5 and 2: (4, 1.5) gives 16/25 + 2.25/4 = 1.2, above 1, so it is outside although
    // it lies within the bounding rectangle.
    EXPECT_FALSE(ellipse->containsPoint(4, 1.5f));
    auto* polygon = BaseObject::borrowObject<PolygonBoundingBoxData>();
    polygon->vertices = {10, 10, 20, 10, 20, 20, 10, 20};
    polygon->x = polygon->y = 10;
    polygon->width = polygon->height = 10;
    EXPECT_TRUE(polygon->containsPoint(15, 15));
    EXPECT_TRUE(polygon->containsPoint(19, 19));
    EXPECT_FALSE(polygon->containsPoint(21, 15));
    EXPECT_FALSE(polygon->containsPoint(5, 15));
    // An odd trailing value is ignored rather than read past the list.
    polygon->vertices.push_back(99);
    EXPECT_TRUE(polygon->containsPoint(15, 15));
    rect->returnToPool();
    ellipse->returnToPool();
    polygon->returnToPool();
    EXPECT_TRUE(polygon->vertices.empty());
    EXPECT_EQ(polygon->type, 2);
}

struct SegmentCase {
    float xA, yA, xB, yB;
    int code;
    float p1x, p1y, p2x, p2y, n1, n2;
};

TEST(DragonBonesShapes, RectangleSegments) {
    auto* rect = shape<RectangleBoundingBoxData>(4, 4);
    const float pi = Transform::PI;
    const SegmentCase cases[] = {
        {-10, 0, 10, 0, 3, -2, 0, 2, 0, pi, 0},
        {0, 0, 10, 0, 2, 2, 0, 2, 0, pi, 0},
        {10, 0, 0, 0, 1, 2, 0, 2, 0, 0, pi},
    };
    // A segment through both sides gives code 3 with crossings at x = -2 and 2; one starting
    // inside gives 2 and one ending inside gives 1, each reporting the single crossing (2, 0) in
    // both points.
    for (const auto& c : cases) {
        Point a, b, n;
        EXPECT_EQ(rect->intersectsSegment(c.xA, c.yA, c.xB, c.yB, &a, &b, &n), c.code);
        EXPECT_FLOAT_EQ(a.x, c.p1x);
        EXPECT_FLOAT_EQ(a.y, c.p1y);
        EXPECT_FLOAT_EQ(b.x, c.p2x);
        EXPECT_FLOAT_EQ(b.y, c.p2y);
        EXPECT_FLOAT_EQ(n.x, c.n1);
        EXPECT_FLOAT_EQ(n.y, c.n2);
        // Null outputs give the same code.
        EXPECT_EQ(rect->intersectsSegment(c.xA, c.yA, c.xB, c.yB), c.code);
    }
    Point untouched{42, 42};
    // A segment wholly inside gives -1 and one that misses gives 0; in both cases the output point
    // keeps its 42.
    EXPECT_EQ(rect->intersectsSegment(-1, 0, 1, 0, &untouched, nullptr, nullptr), -1);
    EXPECT_EQ(untouched.x, 42);
    EXPECT_EQ(rect->intersectsSegment(5, 5, 10, 5, &untouched), 0);
    EXPECT_EQ(untouched.x, 42);
    rect->returnToPool();
}

TEST(DragonBonesShapes, EllipseAndPolygonSegments) {
    auto* ellipse = shape<EllipseBoundingBoxData>(10, 4);
    Point a, b, n;
    // The long axis from -10 to 10 crosses the ellipse at its ends, x = ±5.
    EXPECT_EQ(ellipse->intersectsSegment(-10, 0, 10, 0, &a, &b, &n), 3);
    EXPECT_NEAR(a.x, -5, 1e-5);
    EXPECT_NEAR(b.x, 5, 1e-5);
    EXPECT_NEAR(n.x, Transform::PI, 1e-6);
    EXPECT_NEAR(n.y, 0, 1e-6);
    EXPECT_EQ(ellipse->intersectsSegment(-1, 0, 1, 0), -1);
    EXPECT_EQ(ellipse->intersectsSegment(-10, 10, 10, 10), 0);
    ellipse->returnToPool();

    // A comb: the segment y = 5 crosses four edges.
    auto* polygon = BaseObject::borrowObject<PolygonBoundingBoxData>();
    // A 10 by 10 square with a slot between x = 3 and 7 open from y = 2 to the top, so y = 5
    // crosses x = 0, 3, 7 and 10; the first and last reported are 0 and 10.
    polygon->vertices = {0, 0, 10, 0, 10, 10, 7, 10, 7, 2, 3, 2, 3, 10, 0, 10};
    polygon->width = polygon->height = 10;
    EXPECT_EQ(polygon->intersectsSegment(-5, 5, 15, 5, &a, &b, &n), 5);
    EXPECT_NEAR(a.x, 0, 1e-4);
    EXPECT_NEAR(b.x, 10, 1e-4);
    // With no second point asked for, the same segment gives code 1.
    EXPECT_EQ(polygon->intersectsSegment(-5, 5, 15, 5, &a, nullptr, &n), 1);
    EXPECT_EQ(polygon->intersectsSegment(20, 20, 30, 30, &a, &b, &n), 0);
    polygon->vertices.clear();
    EXPECT_EQ(PolygonBoundingBoxData::polygonIntersectsSegment(0, 0, 1, 1, polygon->vertices), 0);
    polygon->returnToPool();
}

}  // namespace
