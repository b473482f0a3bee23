// Clipping, triangulation and bounds on attachment polygons in world space:
// SkeletonClipping clips drawn triangles against a clipping attachment's
// polygon (split into convex pieces by the Triangulator); SkeletonBounds
// collects bounding-box polygons for hit tests. Thread: main thread only.
#pragma once

#include "editor-support/spine/Pool.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class Slot;
class Skeleton;
class ClippingAttachment;
class BoundingBoxAttachment;

class Triangulator : public SpineObject {
public:
    ~Triangulator() override;
    /// Ear clipping; returns vertex numbers, 3 per triangle (valid until the next call).
    Vector<int>& triangulate(Vector<float>& vertices);
    Vector<int>& triangulatePolygon(Vector<float>& vertices) { return triangulate(vertices); }
    /// Merges triangle fans into convex polygons (owned by the triangulator; valid until the next call).
    Vector<Vector<float>*>& decompose(Vector<float>& vertices, Vector<int>& triangles);
    Vector<Vector<float>*>& decomposeConvex(Vector<float>& vertices, Vector<int>& triangles) {
        return decompose(vertices, triangles);
    }

private:
    static bool isConcave(int index, int vertexCount, Vector<float>& vertices, Vector<int>& indices);
    static bool positiveArea(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y);
    static int winding(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y);

    Vector<Vector<float>*> _convexPolygons;
    Vector<Vector<int>*> _convexPolygonsIndices;
    Vector<int> _indices;
    Vector<bool> _isConcaveArray;
    Vector<int> _triangles;
    Pool<Vector<float> > _polygonPool;
    Pool<Vector<int> > _polygonIndicesPool;
};

class SkeletonClipping : public SpineObject {
public:
    /// Clip results keep 16-bit vertex numbers: triangles that would pass this count are dropped.
    static const size_t kMaxClippedVertices = 65536;

    SkeletonClipping();
    ~SkeletonClipping() override;

    /// Starts clipping with clip (borrowed) on slot; returns the number of convex pieces, 0 when already clipping.
    size_t clipStart(Slot& slot, ClippingAttachment* clip);
    size_t startClip(Slot& slot, ClippingAttachment* clip) { return clipStart(slot, clip); }
    void clipEnd(Slot& slot);
    void endClipAtSlot(Slot& slot) { clipEnd(slot); }
    void clipEnd();
    void endClip() { clipEnd(); }
    void clipTriangles(float* vertices, unsigned short* triangles, size_t trianglesLength, float* uvs, size_t stride);
    void clipTriangles(Vector<float>& vertices, Vector<unsigned short>& triangles, Vector<float>& uvs);
    void clipTriangleList(float* vertices, unsigned short* triangles, size_t count, float* uvs, size_t stride) {
        clipTriangles(vertices, triangles, count, uvs, stride);
    }
    bool isClipping() const { return _clipAttachment != nullptr; }
    Vector<float>& getClippedVertices() { return _clippedVertices; }
    Vector<unsigned short>& getClippedTriangles() { return _clippedTriangles; }
    Vector<float>& getClippedUVs() { return _clippedUVs; }
    size_t getPieceCount() const { return _clippingPolygons ? _clippingPolygons->size() : 0; }

    static void makeClockwise(Vector<float>& polygon);
    bool clip(float x1, float y1, float x2, float y2, float x3, float y3, Vector<float>* clippingArea,
              Vector<float>* output);

private:
    Triangulator _triangulator;
    Vector<float> _clippingPolygon;
    Vector<float> _clipOutput;
    Vector<float> _clippedVertices;
    Vector<unsigned short> _clippedTriangles;
    Vector<float> _clippedUVs;
    Vector<float> _scratch;
    ClippingAttachment* _clipAttachment;
    Vector<Vector<float>*>* _clippingPolygons;
};

class Polygon : public SpineObject {
public:
    Polygon() : _count(0) { _vertices.ensureCapacity(16); }
    Vector<float> _vertices;
    int _count;
};

class SkeletonBounds : public SpineObject {
public:
    SkeletonBounds();
    ~SkeletonBounds() override;

    /// Collects the bounding-box polygons of the skeleton's active slots; updateAabb computes the box around them.
    void update(Skeleton& skeleton, bool updateAabb);
    bool aabbcontainsPoint(float x, float y);
    bool aabbintersectsSegment(float x1, float y1, float x2, float y2);
    bool aabbOverlaps(const SkeletonBounds& other) const;
    bool containsPoint(Polygon* polygon, float x, float y);
    BoundingBoxAttachment* containsPoint(float x, float y);
    BoundingBoxAttachment* intersectsSegment(float x1, float y1, float x2, float y2);
    bool intersectsSegment(Polygon* polygon, float x1, float y1, float x2, float y2);
    Polygon* getPolygon(BoundingBoxAttachment* attachment);
    Vector<BoundingBoxAttachment*>& getBoundingBoxes() { return _boundingBoxes; }
    Vector<Polygon*>& getPolygons() { return _polygons; }
    float getWidth() const { return _maxX - _minX; }
    float getHeight() const { return _maxY - _minY; }
    float getMinX() const { return _minX; }
    float getMinY() const { return _minY; }
    float getMaxX() const { return _maxX; }
    float getMaxY() const { return _maxY; }

private:
    Vector<Polygon*> _polygonPool;
    Vector<BoundingBoxAttachment*> _boundingBoxes;
    Vector<Polygon*> _polygons;
    float _minX, _minY, _maxX, _maxY;
};

}  // namespace spine
