// Clipping, triangulation and bounds, and the vertex effects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonClipping.h"
#include "editor-support/spine/VertexEffect.h"

using namespace spine;

namespace {
// Owns both the data and the skeleton built from it; `skeleton` is declared after `data`, so it is
// destroyed first while the data it was built from still exists. Slots 0 "clip", 1 "a" and 2 "b"
// all hang from the single root bone.
struct Scene {
    Scene() {
        data.reset(new SkeletonData());
        data->getBones().add(new BoneData(0, String("root")));
        data->getSlots().add(new SlotData(0, String("clip"), *data->getBones()[0]));
        data->getSlots().add(new SlotData(1, String("a"), *data->getBones()[0]));
        data->getSlots().add(new SlotData(2, String("b"), *data->getBones()[0]));
        skeleton.reset(new Skeleton(data.get()));
        skeleton->updateWorldTransform();
    }
    // Indices follow the order the slots were added: 0 is "clip", 1 is "a", 2 is "b".
    Slot& slot(int i) { return *skeleton->getSlots()[i]; }
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
};

// Replaces the local vertices and sets the world length to the float count (two per point), so the
// square below is 8 floats, or 4 points.
template <typename A>
void setPolygon(A& attachment, std::initializer_list<float> vertices) {
    attachment.getVertices().clear();
    for (float v : vertices) attachment.getVertices().add(v);
    attachment.setWorldVerticesLength(vertices.size());
}
}  // namespace

// Runs one square through winding, triangulation and convex decomposition.
TEST(Triangulator, SquareBecomesOneConvexPiece) {
    Vector<float> square;
    for (float v : {0.0f, 0.0f, 10.0f, 0.0f, 10.0f, 10.0f, 0.0f, 10.0f}) square.add(v);
    SkeletonClipping::makeClockwise(square);
    // Counter-clockwise input is reversed: (0,10), (10,10), (10,0), (0,0).
    float expected[] = {0, 10, 10, 10, 10, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(square[i], expected[i]) << i;
    // A second call on the reversed square must leave it as it is.
    SkeletonClipping::makeClockwise(square);
    EXPECT_EQ(square[1], 10);  // already clockwise: unchanged
    Triangulator triangulator;
    Vector<int>& triangles = triangulator.triangulate(square);
    // A quadrilateral triangulates into two triangles, so six indices.
    EXPECT_EQ(triangles.size(), 6u);
    // The square is already convex, so decomposition merges both triangles back into one piece
    // with all 4 points (8 floats).
    Vector<Vector<float>*>& pieces = triangulator.decompose(square, triangles);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0]->size(), 8u);
}

TEST(SkeletonClipping, InsideTriangleUnchangedAndCrossingTriangleFans) {
    Scene scene;
    ClippingAttachment clip(String("c"));
    setPolygon(clip, {0, 0, 10, 0, 10, 10, 0, 10});
    clip.setEndSlot(&scene.slot(2).getData());
    SkeletonClipping clipping;
    // The return value is the number of convex pieces the clip polygon yields; the square yields
    // one.
    EXPECT_EQ(clipping.startClip(scene.slot(0), &clip), 1u);
    EXPECT_TRUE(clipping.isClipping());
    // Starting again while a clip is active returns 0 and keeps the first clip.
    EXPECT_EQ(clipping.startClip(scene.slot(0), &clip), 0u);

    // Interleaved x, y, u, v with stride 4.
    float inside[] = {1, 1, 0, 0, 5, 1, 1, 0, 1, 5, 0, 1};
    unsigned short tri[] = {0, 1, 2};
    // Positions and UVs share one array: `inside + 2` with stride 4 reads u, v at offsets 2 and 3
    // of each vertex. Index 2 of the clipped arrays is the second vertex's x (5) and u (1).
    clipping.clipTriangles(inside, tri, 3, inside + 2, 4);
    ASSERT_EQ(clipping.getClippedVertices().size(), 6u);
    EXPECT_EQ(clipping.getClippedVertices()[2], 5);
    EXPECT_EQ(clipping.getClippedUVs()[2], 1);
    ASSERT_EQ(clipping.getClippedTriangles().size(), 3u);
    EXPECT_EQ(clipping.getClippedTriangles()[2], 2);

    // The triangle (5,5), (15,5), (5,15) crosses both x = 10 and y = 10, so part of it is cut
    // away.
    float crossing[] = {5, 5, 0, 0, 15, 5, 1, 0, 5, 15, 0, 1};
    clipping.clipTriangles(crossing, tri, 3, crossing + 2, 4);
    Vector<float>& v = clipping.getClippedVertices();
    Vector<float>& uv = clipping.getClippedUVs();
    ASSERT_GE(v.size(), 8u);
    // The clipped polygon is fanned: n points give n - 2 triangles, so 3 * (n - 2) indices. At
    // least 4 points (8 floats) are expected.
    EXPECT_EQ(clipping.getClippedTriangles().size(), 3 * (v.size() / 2 - 2));
    for (size_t i = 0; i < v.size(); i += 2) {
        EXPECT_LE(v[i], 10 + 1e-4);
        EXPECT_LE(v[i + 1], 10 + 1e-4);
        // UVs are the barycentric blend: u = (x - 5) / 10, v = (y - 5) / 10 for this triangle.
        EXPECT_NEAR(uv[i], (v[i] - 5) / 10, 1e-5);
        EXPECT_NEAR(uv[i + 1], (v[i + 1] - 5) / 10, 1e-5);
    }
    // Slot 1 is not the clip's end slot, so clipping stays active until slot 2.
    clipping.endClipAtSlot(scene.slot(1));
    EXPECT_TRUE(clipping.isClipping());
    clipping.endClipAtSlot(scene.slot(2));
    EXPECT_FALSE(clipping.isClipping());
}

TEST(SkeletonClipping, ConcavePolygonGivesSeveralPieces) {
    Scene scene;
    ClippingAttachment clip(String("L"));
    // An L shape: a 20 x 20 square missing its 10 x 10 top-right quarter, which makes it concave.
    setPolygon(clip, {0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20});
    SkeletonClipping clipping;
    EXPECT_GT(clipping.startClip(scene.slot(0), &clip), 1u);
    // A triangle across the notch is clipped against each piece: nothing lands in the notch.
    float tri[] = {2, 2, 0, 0, 18, 2, 0, 0, 2, 18, 0, 0};
    unsigned short idx[] = {0, 1, 2};
    clipping.clipTriangles(tri, idx, 3, tri + 2, 4);
    Vector<float>& v = clipping.getClippedVertices();
    ASSERT_GT(v.size(), 0u);
    for (size_t i = 0; i < v.size(); i += 2) EXPECT_FALSE(v[i] > 10 + 1e-3 && v[i + 1] > 10 + 1e-3);
    clipping.endClip();
    // Ending the clip also empties the clipped output.
    EXPECT_EQ(clipping.getClippedVertices().size(), 0u);
}

TEST(SkeletonBounds, HitTestsAndAabb) {
    Scene scene;
    BoundingBoxAttachment first(String("first")), second(String("second"));
    // Both boxes are the same 10 x 10 square around the root origin, on slots 1 and 2.
    setPolygon(first, {-5, -5, 5, -5, 5, 5, -5, 5});
    setPolygon(second, {-5, -5, 5, -5, 5, 5, -5, 5});
    scene.slot(1).setAttachment(&first);
    scene.slot(2).setAttachment(&second);
    SkeletonBounds bounds;
    bounds.update(*scene.skeleton, true);
    EXPECT_FLOAT_EQ(bounds.getWidth(), 10);
    EXPECT_FLOAT_EQ(bounds.getHeight(), 10);
    // Both polygons hold the origin, and the first one in slot order is returned.
    EXPECT_EQ(bounds.containsPoint(0, 0), &first);
    EXPECT_EQ(bounds.containsPoint(6, 0), nullptr);
    // The segment crosses both boxes; the one on the earlier slot is reported.
    EXPECT_EQ(bounds.intersectsSegment(-10, 0, 10, 0), &first);
    EXPECT_TRUE(bounds.aabbintersectsSegment(-10, 0, 10, 0));
    // y = 20 lies above the box's top edge at 5.
    EXPECT_FALSE(bounds.aabbintersectsSegment(-10, 20, 10, 20));
    // Polygons are kept in the order their slots were visited, so `second` is at index 1.
    EXPECT_EQ(bounds.getPolygon(&second), bounds.getPolygons()[1]);
    // Without the box update the bounds start from -FLT_MAX and contain every point.
    bounds.update(*scene.skeleton, false);
    EXPECT_TRUE(bounds.aabbcontainsPoint(-1e30f, 1e30f));
    scene.slot(1).setAttachment(nullptr);
    scene.slot(2).setAttachment(nullptr);
    // With no bounding boxes attached, the origin falls outside the box and no polygon is hit.
    bounds.update(*scene.skeleton, true);
    EXPECT_FALSE(bounds.aabbcontainsPoint(0, 0));
    EXPECT_EQ(bounds.containsPoint(0, 0), nullptr);
}

TEST(VertexEffect, JitterAndSwirl) {
    srand(3);
    Color light, dark;
    // A zero jitter leaves the point exactly where it was.
    JitterVertexEffect still(0, 0);
    float x = 3, y = 4, u = 0.5f, v = 0.5f;
    still.transform(x, y, u, v, light, dark);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    // x jitter 2 and y jitter 0: over 200 draws, x stays within 2 of zero and y never moves.
    JitterVertexEffect jitter(2, 0);
    for (int i = 0; i < 200; ++i) {
        float jx = 0, jy = 0;
        jitter.transform(jx, jy, u, v, light, dark);
        EXPECT_LE(MathUtil::abs(jx), 2);
        EXPECT_EQ(jy, 0);
    }
    PowInterpolation pow2(2);
    PowOutInterpolation powOut2(2);
    // The values fit (2a)^2 / 2 below one half: 0.25 gives 0.5^2 / 2 = 0.125. PowOut fits 1 - (1 -
    // a)^2, so 0.5 gives 0.75.
    EXPECT_FLOAT_EQ(pow2.apply(0.25f), 0.125f);
    EXPECT_FLOAT_EQ(pow2.apply(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(pow2.apply(1), 1);
    EXPECT_FLOAT_EQ(powOut2.apply(0), 0);
    EXPECT_FLOAT_EQ(powOut2.apply(0.5f), 0.75f);
    EXPECT_FLOAT_EQ(powOut2.apply(1), 1);

    SkeletonData data;
    Skeleton skeleton(&data);
    // Radius 100 and 90 degrees. For (50, 0) the fraction is (100 - 50) / 100 = 0.5, pow2 gives
    // 0.5, so the turn is 45 degrees: 50 * cos 45 = 35.355 on both axes. A point on the radius has
    // fraction 0 and stays put.
    SwirlVertexEffect swirl(100, pow2);
    swirl.setAngle(90);
    swirl.begin(skeleton);
    float sx = 50, sy = 0;
    swirl.transform(sx, sy, u, v, light, dark);
    EXPECT_NEAR(sx, 35.355f, 1e-2);
    EXPECT_NEAR(sy, 35.355f, 1e-2);
    float fx = 100, fy = 0;
    swirl.transform(fx, fy, u, v, light, dark);
    EXPECT_EQ(fx, 100);
    float cx = 0, cy = 0;
    swirl.transform(cx, cy, u, v, light, dark);
    EXPECT_NEAR(cx, 0, 1e-6);
    EXPECT_NEAR(cy, 0, 1e-6);
    swirl.setAngle(180);
    // The angle is stored in radians, so 180 reads back as pi.
    EXPECT_NEAR(swirl.getAngle(), 3.1415927f, 1e-6);
}

#include "editor-support/spine/Spine.h"
#include "editor-support/spine/engine/VertexEffectDelegate.h"

TEST(VertexEffectDelegate, InitReplacesAndClears) {
    VertexEffectDelegate* delegate = new VertexEffectDelegate();
    // A new delegate has type "none" and holds no effect.
    EXPECT_EQ(delegate->getEffectType(), "none");
    EXPECT_EQ(delegate->getVertexEffect(), nullptr);
    EXPECT_EQ(delegate->getJitterVertexEffect(), nullptr);
    EXPECT_EQ(delegate->getSwirlVertexEffect(), nullptr);
    JitterVertexEffect* jitter = delegate->initJitter(1, 2);
    EXPECT_EQ(delegate->getJitterVertexEffect(), jitter);
    // A swirl replaces the jitter: the type becomes "swirl" and the jitter getter returns null.
    SwirlVertexEffect* swirl = delegate->initSwirlWithPow(10, 2);
    EXPECT_EQ(delegate->getEffectType(), "swirl");
    EXPECT_EQ(delegate->getJitterVertexEffect(), nullptr);
    EXPECT_EQ(delegate->getSwirlVertexEffect(), swirl);
    delegate->initSwirlWithPowOut(10, 3);
    delegate->clear();
    EXPECT_EQ(delegate->getEffectType(), "none");
    delegate->initJitter(0, 0);
    delegate->release();  // deletes the held effect with the delegate
}
