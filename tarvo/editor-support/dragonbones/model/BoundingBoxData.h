// Bounding-box shapes of bounding-box displays: rectangle, ellipse and
// polygon, with point containment and segment intersection tests.
//
// Segment result codes: -1 both ends inside (rectangle, ellipse), 0 none,
// 1 one crossing where the segment enters, 2 one where it leaves, 3 two
// crossings, 4 and more (polygon) crossings found + 1. Null outputs are
// never written. Threads: main thread only (pooled objects).
#pragma once

#include <vector>

#include "editor-support/dragonbones/core/BaseObject.h"

namespace dragonBones {

// Two floats written by the tests (points and normal angles).
struct Point;

enum class BoundingBoxType { Rectangle = 0, Ellipse = 1, Polygon = 2 };

class BoundingBoxData : public BaseObject {
public:
    int type = 0;
    uint32_t color = 0;
    float width = 0.0f;
    float height = 0.0f;

    virtual bool containsPoint(float pX, float pY) = 0;
    virtual int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                                  Point* intersectionPointB = nullptr, Point* normalRadians = nullptr) = 0;

    int getType() const { return type; }
    void setType(int value) { type = value; }

protected:
    void onClear() override {
        color = 0;
        width = 0.0f;
        height = 0.0f;
    }
};

class RectangleBoundingBoxData : public BoundingBoxData {
    BIND_CLASS_TYPE_A(RectangleBoundingBoxData);

public:
    static int rectangleIntersectsSegment(float xA, float yA, float xB, float yB, float xMin, float yMin, float xMax,
                                          float yMax, Point* intersectionPointA = nullptr,
                                          Point* intersectionPointB = nullptr, Point* normalRadians = nullptr);
    bool containsPoint(float pX, float pY) override;
    int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                          Point* intersectionPointB = nullptr, Point* normalRadians = nullptr) override;

protected:
    void onClear() override;
};

class EllipseBoundingBoxData : public BoundingBoxData {
    BIND_CLASS_TYPE_A(EllipseBoundingBoxData);

public:
    static int ellipseIntersectsSegment(float xA, float yA, float xB, float yB, float xC, float yC, float widthH,
                                        float heightH, Point* intersectionPointA = nullptr,
                                        Point* intersectionPointB = nullptr, Point* normalRadians = nullptr);
    bool containsPoint(float pX, float pY) override;
    int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                          Point* intersectionPointB = nullptr, Point* normalRadians = nullptr) override;

protected:
    void onClear() override;
};

class PolygonBoundingBoxData : public BoundingBoxData {
    BIND_CLASS_TYPE_A(PolygonBoundingBoxData);

public:
    static int polygonIntersectsSegment(float xA, float yA, float xB, float yB, const std::vector<float>& vertices,
                                        Point* intersectionPointA = nullptr, Point* intersectionPointB = nullptr,
                                        Point* normalRadians = nullptr);
    float x = 0.0f;
    float y = 0.0f;
    std::vector<float> vertices;

    bool containsPoint(float pX, float pY) override;
    int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                          Point* intersectionPointB = nullptr, Point* normalRadians = nullptr) override;
    std::vector<float>* getVertices() { return &vertices; }

protected:
    void onClear() override;
};

}  // namespace dragonBones
