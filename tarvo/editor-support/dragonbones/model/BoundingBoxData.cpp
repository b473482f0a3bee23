/*
 * Implements hit tests for three bounding-box shapes. Rectangle and ellipse are centred on the
 * local origin, with half extents taken from width and height. The polygon keeps its own
 * axis-aligned box with its corner at x, y, plus a flat x,y vertex list. Each instance
 * intersectsSegment passes its extents to a static test that also works on any geometry, and the
 * polygon first runs the rectangle test on its box. Crossing points go to the optional Point
 * outputs and edge normals go to normalRadians as angles: x for the A end, y for the B end.
 */
#include "editor-support/dragonbones/model/BoundingBoxData.h"

#include <cmath>

#include "editor-support/dragonbones/geom/Geometry.h"

namespace dragonBones {

namespace {
// Nudge used by the polygon test to keep paired coordinates from being exactly equal.
const float kEpsilon = 0.000001f;

// Cohen–Sutherland outcode: 1 left of xMin, 2 right of xMax, 4 below yMin, 8 above yMax; a point
// on an edge gets no bit for that axis.
int regionCode(float x, float y, float xMin, float yMin, float xMax, float yMax) {
    int code = 0;
    if (x < xMin) {
        code |= 1;
    } else if (x > xMax) {
        code |= 2;
    }
    if (y < yMin) {
        code |= 4;
    } else if (y > yMax) {
        code |= 8;
    }
    return code;
}

float fsqrt(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }
float fatan2(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }
// Inclusive range test that takes the bounds in either order, since edge and segment ends come
// unsorted.
bool between(float v, float a, float b) { return a <= b ? (v >= a && v <= b) : (v >= b && v <= a); }
}  // namespace

// ---- rectangle ---------------------------------------------------------------

void RectangleBoundingBoxData::onClear() {
    // The base clear leaves type alone, so each shape sets its own afterwards.
    BoundingBoxData::onClear();
    type = static_cast<int>(BoundingBoxType::Rectangle);
}

int RectangleBoundingBoxData::rectangleIntersectsSegment(float xA, float yA, float xB, float yB, float xMin,
                                                         float yMin, float xMax, float yMax,
                                                         Point* intersectionPointA, Point* intersectionPointB,
                                                         Point* normalRadians) {
    // Strict comparisons: an end exactly on an edge is not inside here, though its outcode is 0.
    const bool inSideA = xA > xMin && xA < xMax && yA > yMin && yA < yMax;
    const bool inSideB = xB > xMin && xB < xMax && yB > yMin && yB < yMax;
    if (inSideA && inSideB) {
        return -1;
    }
    int intersectionCount = 0;
    int outcode0 = regionCode(xA, yA, xMin, yMin, xMax, yMax);
    int outcode1 = regionCode(xB, yB, xMin, yMin, xMax, yMax);
    // Each pass moves one end onto an edge; four edges bound the loop.
    for (int guard = 0; guard < 8 && (outcode0 != 0 || outcode1 != 0); ++guard) {
        // Both ends outside on the same side: the segment cannot reach the rectangle.
        if ((outcode0 & outcode1) != 0) {
            return 0;
        }
        float x = 0.0f, y = 0.0f, normalRadian = 0.0f;
        // End A is clipped while it is outside, then B.
        const int outcodeOut = outcode0 != 0 ? outcode0 : outcode1;
        if ((outcodeOut & 4) != 0) {
            // yB differs from yA here: only one end can carry bit 4, or the shared-bit test would
            // have returned, so the other end is at or above yMin.
            x = xA + (xB - xA) * (yMin - yA) / (yB - yA);
            y = yMin;
            if (normalRadians != nullptr) {
                // Normals point out of the crossed edge: -PI/2 at yMin, PI/2 at yMax, 0 at xMax,
                // PI at xMin.
                normalRadian = -Transform::PI * 0.5f;
            }
        } else if ((outcodeOut & 8) != 0) {
            x = xA + (xB - xA) * (yMax - yA) / (yB - yA);
            y = yMax;
            if (normalRadians != nullptr) {
                normalRadian = static_cast<float>(static_cast<double>(Transform::PI) * 0.5);
            }
        } else if ((outcodeOut & 2) != 0) {
            y = yA + (yB - yA) * (xMax - xA) / (xB - xA);
            x = xMax;
            if (normalRadians != nullptr) {
                normalRadian = 0.0f;
            }
        } else if ((outcodeOut & 1) != 0) {
            y = yA + (yB - yA) * (xMin - xA) / (xB - xA);
            x = xMin;
            if (normalRadians != nullptr) {
                normalRadian = Transform::PI;
            }
        }
        // The clipped point may still be outside on the other axis, so its outcode is recomputed
        // and the loop runs again.
        if (outcodeOut == outcode0) {
            xA = x;
            yA = y;
            outcode0 = regionCode(xA, yA, xMin, yMin, xMax, yMax);
            if (normalRadians != nullptr) {
                normalRadians->x = normalRadian;
            }
        } else {
            xB = x;
            yB = y;
            outcode1 = regionCode(xB, yB, xMin, yMin, xMax, yMax);
            if (normalRadians != nullptr) {
                normalRadians->y = normalRadian;
            }
        }
    }
    if (outcode0 != 0 || outcode1 != 0) {
        return 0;  // NaN coordinates never settle
    }
    // Only B was clipped, so the segment leaves the box there; the normal for the unclipped A end
    // is the reverse of B's.
    if (inSideA) {
        intersectionCount = 2;
        if (intersectionPointA != nullptr) {
            intersectionPointA->x = xB;
            intersectionPointA->y = yB;
        }
        if (intersectionPointB != nullptr) {
            intersectionPointB->x = xB;
            intersectionPointB->y = yB;
        }
        if (normalRadians != nullptr) {
            normalRadians->x = normalRadians->y + Transform::PI;
        }
    } else if (inSideB) {
        // Example with box -1..1: A = (-3, 0), B = (0, 0). Only A has bit 1, so it clips to (-1,
        // 0) with normal PI. B is inside, so the result is 1, both points are (-1, 0) and the
        // normals are PI and 2PI.
        intersectionCount = 1;
        if (intersectionPointA != nullptr) {
            intersectionPointA->x = xA;
            intersectionPointA->y = yA;
        }
        if (intersectionPointB != nullptr) {
            intersectionPointB->x = xA;
            intersectionPointB->y = yA;
        }
        if (normalRadians != nullptr) {
            normalRadians->y = normalRadians->x + Transform::PI;
        }
    } else {
        // Neither end strictly inside: the two clipped ends are the entry and exit points.
        intersectionCount = 3;
        if (intersectionPointA != nullptr) {
            intersectionPointA->x = xA;
            intersectionPointA->y = yA;
        }
        if (intersectionPointB != nullptr) {
            intersectionPointB->x = xB;
            intersectionPointB->y = yB;
        }
    }
    return intersectionCount;
}

bool RectangleBoundingBoxData::containsPoint(float pX, float pY) {
    // Box centred on the origin; points on the edges count as inside.
    const float widthH = width * 0.5f;
    if (pX >= -widthH && pX <= widthH) {
        const float heightH = height * 0.5f;
        if (pY >= -heightH && pY <= heightH) {
            return true;
        }
    }
    return false;
}

int RectangleBoundingBoxData::intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA,
                                                Point* intersectionPointB, Point* normalRadians) {
    const float widthH = width * 0.5f;
    const float heightH = height * 0.5f;
    // Centres the box on the origin, with corners at minus and plus half the width and height.
    return rectangleIntersectsSegment(xA, yA, xB, yB, -widthH, -heightH, widthH, heightH, intersectionPointA,
                                      intersectionPointB, normalRadians);
}

// ---- ellipse -----------------------------------------------------------------

void EllipseBoundingBoxData::onClear() {
    BoundingBoxData::onClear();
    type = static_cast<int>(BoundingBoxType::Ellipse);
}

int EllipseBoundingBoxData::ellipseIntersectsSegment(float xA, float yA, float xB, float yB, float xC, float yC,
                                                     float widthH, float heightH, Point* intersectionPointA,
                                                     Point* intersectionPointB, Point* normalRadians) {
    // Stretches y by widthH / heightH so the ellipse becomes a circle of radius widthH; results
    // are mapped back by dividing y by d.
    const float d = widthH / heightH;
    const float dd = d * d;
    yA *= d;
    yB *= d;
    const float dX = xB - xA;
    const float dY = yB - yA;
    const float lAB = fsqrt(dX * dX + dY * dY);
    const float xD = dX / lAB;
    const float yD = dY / lAB;
    // a is the distance along the unit direction from A to the foot of the perpendicular from the
    // centre.
    const float a = (xC - xA) * xD + (yC - yA) * yD;
    const float aa = a * a;
    const float ee = xA * xA + yA * yA;
    const float rr = widthH * widthH;
    // With the centre at the origin, as intersectsSegment passes it, ee - aa is the squared
    // distance from the centre to the line, so dR is negative when the line misses the circle.
    const float dR = rr - ee + aa;
    int intersectionCount = 0;
    if (dR >= 0.0f) {
        const float dT = fsqrt(dR);
        // sA and sB are distances from A along the line to its two crossings; each is classed -1
        // before A, 0 on the segment, 1 beyond B.
        const float sA = a - dT;
        const float sB = a + dT;
        const int inSideA = sA < 0.0f ? -1 : (sA <= lAB ? 0 : 1);
        const int inSideB = sB < 0.0f ? -1 : (sB <= lAB ? 0 : 1);
        // A negative product puts one crossing before A and one beyond B, so both ends are inside.
        // A positive product puts both crossings on one side, so the segment misses and 0 is
        // returned.
        const int sideAB = inSideA * inSideB;
        if (sideAB < 0) {
            return -1;
        } else if (sideAB == 0) {
            // A is inside, so only the exit at sB lies on the segment.
            if (inSideA == -1) {
                intersectionCount = 2;
                xB = xA + sB * xD;
                yB = (yA + sB * yD) / d;
                if (intersectionPointA != nullptr) {
                    intersectionPointA->x = xB;
                    intersectionPointA->y = yB;
                }
                if (intersectionPointB != nullptr) {
                    intersectionPointB->x = xB;
                    intersectionPointB->y = yB;
                }
                if (normalRadians != nullptr) {
                    // Normal from the ellipse gradient (x / w², y / h²), written as x / rr and y /
                    // rr * dd because dd = w² / h².
                    normalRadians->x = fatan2(yB / rr * dd, xB / rr);
                    normalRadians->y = normalRadians->x + Transform::PI;
                }
            } else if (inSideB == 1) {
                // Example with a unit circle: A = (-2, 0), B = (0, 0) gives lAB = 2, a = 2, dR =
                // 1, sA = 1, sB = 3. sA is on the segment and sB beyond B, so the entry (-1, 0)
                // comes back with normal PI.
                intersectionCount = 1;
                xA = xA + sA * xD;
                yA = (yA + sA * yD) / d;
                if (intersectionPointA != nullptr) {
                    intersectionPointA->x = xA;
                    intersectionPointA->y = yA;
                }
                if (intersectionPointB != nullptr) {
                    intersectionPointB->x = xA;
                    intersectionPointB->y = yA;
                }
                if (normalRadians != nullptr) {
                    normalRadians->x = fatan2(yA / rr * dd, xA / rr);
                    normalRadians->y = normalRadians->x + Transform::PI;
                }
            } else {
                // Both crossings lie on the segment; each normal is written only when its point
                // output is given too.
                intersectionCount = 3;
                if (intersectionPointA != nullptr) {
                    intersectionPointA->x = xA + sA * xD;
                    intersectionPointA->y = (yA + sA * yD) / d;
                    if (normalRadians != nullptr) {
                        normalRadians->x = fatan2(intersectionPointA->y / rr * dd, intersectionPointA->x / rr);
                    }
                }
                if (intersectionPointB != nullptr) {
                    intersectionPointB->x = xA + sB * xD;
                    intersectionPointB->y = (yA + sB * yD) / d;
                    if (normalRadians != nullptr) {
                        normalRadians->y = fatan2(intersectionPointB->y / rr * dd, intersectionPointB->x / rr);
                    }
                }
            }
        }
    }
    return intersectionCount;
}

bool EllipseBoundingBoxData::containsPoint(float pX, float pY) {
    // Box reject first; inside the box, y is stretched so the ellipse becomes a circle of radius
    // widthH.
    const float widthH = width * 0.5f;
    if (pX >= -widthH && pX <= widthH) {
        const float heightH = height * 0.5f;
        if (pY >= -heightH && pY <= heightH) {
            const float py = pY * (widthH / heightH);
            return fsqrt(pX * pX + py * py) <= widthH;
        }
    }
    return false;
}

int EllipseBoundingBoxData::intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA,
                                              Point* intersectionPointB, Point* normalRadians) {
    // Ellipse centred on the origin, with the half extents as radii.
    return ellipseIntersectsSegment(xA, yA, xB, yB, 0.0f, 0.0f, width * 0.5f, height * 0.5f, intersectionPointA,
                                    intersectionPointB, normalRadians);
}

// ---- polygon -----------------------------------------------------------------

void PolygonBoundingBoxData::onClear() {
    BoundingBoxData::onClear();
    type = static_cast<int>(BoundingBoxType::Polygon);
    // The polygon also resets its box origin and vertices; width and height are reset by the base.
    x = 0.0f;
    y = 0.0f;
    vertices.clear();
}

int PolygonBoundingBoxData::polygonIntersectsSegment(float xA, float yA, float xB, float yB,
                                                     const std::vector<float>& vertices, Point* intersectionPointA,
                                                     Point* intersectionPointB, Point* normalRadians) {
    // Equal coordinates are nudged apart so AB is not exactly vertical or horizontal. For large
    // values the nudge can round away, and the dXAB and dYAB zero checks below allow for that.
    if (xA == xB) {
        xA = xB + kEpsilon;
    }
    if (yA == yB) {
        yA = yB + kEpsilon;
    }
    // Whole points only: a trailing odd value is not a vertex.
    const std::size_t count = vertices.size() & ~static_cast<std::size_t>(1);
    const float dXAB = xA - xB;
    const float dYAB = yA - yB;
    // llAB and llCD are the 2D cross products used in the determinant form of the intersection of
    // line AB with line CD.
    const float llAB = xA * yB - yA * xB;
    int intersectionCount = 0;
    // An empty or single-value list has no edges.
    if (count == 0) {
        return 0;
    }
    // Starts from the last vertex, so the closing edge from last to first is tested first.
    float xC = vertices[count - 2];
    float yC = vertices[count - 1];
    float dMin = 0.0f, dMax = 0.0f;
    float xMin = 0.0f, yMin = 0.0f, xMax = 0.0f, yMax = 0.0f;
    for (std::size_t i = 0; i < count; i += 2) {
        const float xD = vertices[i];
        const float yD = vertices[i + 1];
        // Only the copy of the previous vertex is nudged; the stored vertices stay unchanged.
        if (xC == xD) {
            xC = xD + kEpsilon;
        }
        if (yC == yD) {
            yC = yD + kEpsilon;
        }
        const float dXCD = xC - xD;
        const float dYCD = yC - yD;
        const float llCD = xC * yD - yC * xD;
        // ll is zero for parallel lines; x and y are then not finite, and the between checks
        // reject them.
        const float ll = dXAB * dYCD - dYAB * dXCD;
        const float x = (llAB * dXCD - dXAB * llCD) / ll;
        // The crossing must lie on edge CD and on segment AB, with both ends included.
        if (between(x, xC, xD) && (dXAB == 0.0f || between(x, xA, xB))) {
            const float y = (llAB * dYCD - dYAB * llCD) / ll;
            if (between(y, yC, yD) && (dYAB == 0.0f || between(y, yA, yB))) {
                // With a second output every edge is scanned, and the nearest and farthest
                // crossings from A are kept, measured by x distance alone.
                if (intersectionPointB != nullptr) {
                    float d = x - xA;
                    if (d < 0.0f) {
                        d = -d;
                    }
                    if (intersectionCount == 0) {
                        dMin = d;
                        dMax = d;
                        xMin = x;
                        yMin = y;
                        xMax = x;
                        yMax = y;
                        if (normalRadians != nullptr) {
                            // The normal is the edge direction turned back a quarter turn.
                            normalRadians->x = fatan2(yD - yC, xD - xC) - Transform::PI * 0.5f;
                            normalRadians->y = normalRadians->x;
                        }
                    } else {
                        if (d < dMin) {
                            dMin = d;
                            xMin = x;
                            yMin = y;
                            if (normalRadians != nullptr) {
                                normalRadians->x = fatan2(yD - yC, xD - xC) - Transform::PI * 0.5f;
                            }
                        }
                        if (d > dMax) {
                            dMax = d;
                            xMax = x;
                            yMax = y;
                            if (normalRadians != nullptr) {
                                normalRadians->y = fatan2(yD - yC, xD - xC) - Transform::PI * 0.5f;
                            }
                        }
                    }
                    intersectionCount++;
                } else {
                    // Without a second output only one crossing is needed, so the scan stops at
                    // the first.
                    xMin = x;
                    yMin = y;
                    xMax = x;
                    yMax = y;
                    intersectionCount++;
                    if (normalRadians != nullptr) {
                        normalRadians->x = fatan2(yD - yC, xD - xC) - Transform::PI * 0.5f;
                        normalRadians->y = normalRadians->x;
                    }
                    break;
                }
            }
        }
        xC = xD;
        yC = yD;
    }
    // One crossing: both points are the same, and the B normal is the reverse of the A normal.
    if (intersectionCount == 1) {
        if (intersectionPointA != nullptr) {
            intersectionPointA->x = xMin;
            intersectionPointA->y = yMin;
        }
        if (intersectionPointB != nullptr) {
            intersectionPointB->x = xMin;
            intersectionPointB->y = yMin;
        }
        if (normalRadians != nullptr) {
            normalRadians->y = normalRadians->x + Transform::PI;
        }
    } else if (intersectionCount > 1) {
        // Example: square (0,0),(2,0),(2,2),(0,2) with A = (-1, 1), B = (3, 1) crosses the edges
        // at x = 0 and x = 2. Nearest is about (0, 1), farthest about (2, 1), and 2 crossings give
        // 3.
        intersectionCount++;
        if (intersectionPointA != nullptr) {
            intersectionPointA->x = xMin;
            intersectionPointA->y = yMin;
        }
        if (intersectionPointB != nullptr) {
            intersectionPointB->x = xMax;
            intersectionPointB->y = yMax;
        }
    }
    return intersectionCount;
}

bool PolygonBoundingBoxData::containsPoint(float pX, float pY) {
    bool isInSide = false;
    // Box with its corner at x, y, unlike the centred rectangle and ellipse; points on its edges
    // pass.
    if (pX >= x && pX <= x + width && pY >= y && pY <= y + height) {
        const std::size_t count = vertices.size() & ~static_cast<std::size_t>(1);
        if (count == 0) {
            return false;
        }
        // Even-odd rule: counts edges that cross the horizontal through pY to the left of pX. One
        // end strictly below and the other at or above keeps a vertex on that line from counting
        // twice.
        for (std::size_t i = 0, iP = count - 2; i < count; i += 2) {
            const float yA = vertices[iP + 1];
            const float yB = vertices[i + 1];
            if ((yB < pY && yA >= pY) || (yA < pY && yB >= pY)) {
                const float xA = vertices[iP];
                const float xB = vertices[i];
                // yA differs from yB here, since the straddle test needs one strictly below pY and
                // the other not.
                if ((pY - yB) * (xA - xB) / (yA - yB) + xB < pX) {
                    isInSide = !isInSide;
                }
            }
            iP = i;
        }
    }
    return isInSide;
}

int PolygonBoundingBoxData::intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA,
                                              Point* intersectionPointB, Point* normalRadians) {
    int intersectionCount = 0;
    // Quick reject on the box. A segment wholly inside the box gives -1, which is non-zero, so the
    // edge test still runs.
    if (RectangleBoundingBoxData::rectangleIntersectsSegment(xA, yA, xB, yB, x, y, x + width, y + height, nullptr,
                                                             nullptr, nullptr) != 0) {
        intersectionCount = polygonIntersectsSegment(xA, yA, xB, yB, vertices, intersectionPointA,
                                                     intersectionPointB, normalRadians);
    }
    return intersectionCount;
}

}  // namespace dragonBones
