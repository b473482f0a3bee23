/*
 * Triangulates a polygon by ear clipping and regroups the triangles into convex polygons, clips
 * mesh triangles against those convex pieces, and hit-tests the world polygons of bounding-box
 * attachments. SkeletonClipping turns a clipping attachment's world vertices into clockwise,
 * closed convex pieces in clipStart, then clips each mesh in clipTriangles, then drops everything
 * in clipEnd. Every clipped piece gets UVs by barycentric interpolation and is written out as a
 * triangle fan. Triangulator and SkeletonClipping reuse their member vectors on every call and
 * return them by reference, so a result only holds until the next call. SkeletonBounds keeps its
 * bounding boxes and polygons in two lists that line up by index.
 */
#include "editor-support/spine/SkeletonClipping.h"

#include <cfloat>

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Skeleton.h"

namespace spine {

// ---- Triangulator ----

Triangulator::~Triangulator() {
    // Deletes the polygons and index lists that the last decompose result still holds.
    deleteOwned(_convexPolygons);
    deleteOwned(_convexPolygonsIndices);
}

// Tests the sign of twice the triangle's signed area, and zero counts as positive. Example:
// (0,0),(0,1),(1,0) gives 1*(1-0) = 1, which is true, while (0,0),(1,0),(0,1) gives -1, which is
// false. With y up, clockwise triangles pass, so collinear points count as convex.
bool Triangulator::positiveArea(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y) {
    return p1x * (p3y - p2y) + p2x * (p1y - p3y) + p3x * (p2y - p1y) >= 0;
}

// Returns 1 or -1 for the side of p3 against the line p1→p2, with the same convention as
// positiveArea. Example: (0,0),(1,0),(0,1) gives -1, and collinear points give 1.
int Triangulator::winding(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y) {
    float px = p2x - p1x, py = p2y - p1y;
    return p3x * py - p3y * px + px * p1y - p1x * py >= 0 ? 1 : -1;
}

// The neighbours are looked up in the current, shrinking index ring, and index 0 wraps to the last
// entry. The shift by one turns a vertex number into its x offset. A vertex is concave when the
// turn previous→current→next fails positiveArea.
bool Triangulator::isConcave(int index, int vertexCount, Vector<float>& vertices, Vector<int>& indices) {
    int previous = indices[(vertexCount + index - 1) % vertexCount] << 1;
    int current = indices[index] << 1;
    int next = indices[(index + 1) % vertexCount] << 1;
    return !positiveArea(vertices[previous], vertices[previous + 1], vertices[current], vertices[current + 1],
                         vertices[next], vertices[next + 1]);
}

// Clips one ear per pass until three vertices are left, so n vertices give 3*(n-2) indices. Fewer
// than three vertices give an empty list. The returned list is _triangles, which the next call
// overwrites.
Vector<int>& Triangulator::triangulate(Vector<float>& vertices) {
    int vertexCount = (int)(vertices.size() >> 1);
    Vector<int>& indices = _indices;
    indices.clear();
    indices.ensureCapacity((size_t)vertexCount);
    for (int i = 0; i < vertexCount; ++i) indices.add(i);
    Vector<bool>& concave = _isConcaveArray;
    concave.clear();
    concave.ensureCapacity((size_t)vertexCount);
    // isConcave needs three distinct ring entries, so smaller inputs are marked convex.
    for (int i = 0; i < vertexCount; ++i) concave.add(vertexCount >= 3 && isConcave(i, vertexCount, vertices, indices));
    Vector<int>& triangles = _triangles;
    triangles.clear();
    if (vertexCount > 2) triangles.ensureCapacity((size_t)(vertexCount - 2) * 4);

    while (vertexCount > 3) {
        int previous = vertexCount - 1, i = 0, next = 1;
        for (;;) {
            // Only a convex vertex can be an ear tip. It counts as an ear when no concave vertex
            // outside its triangle passes all three positiveArea tests, that is, lies inside or on
            // the triangle.
            if (!concave[i]) {
                int p1 = indices[previous] << 1, p2 = indices[i] << 1, p3 = indices[next] << 1;
                float p1x = vertices[p1], p1y = vertices[p1 + 1];
                float p2x = vertices[p2], p2y = vertices[p2 + 1];
                float p3x = vertices[p3], p3y = vertices[p3 + 1];
                bool ear = true;
                // Walks every ring position except previous, i and next.
                for (int ii = (next + 1) % vertexCount; ii != previous; ii = (ii + 1) % vertexCount) {
                    if (!concave[ii]) continue;
                    int v = indices[ii] << 1;
                    float vx = vertices[v], vy = vertices[v + 1];
                    if (positiveArea(p3x, p3y, p1x, p1y, vx, vy) && positiveArea(p1x, p1y, p2x, p2y, vx, vy) &&
                        positiveArea(p2x, p2y, p3x, p3y, vx, vy)) {
                        ear = false;
                        break;
                    }
                }
                if (ear) break;
            }
            // If the scan wrapped back to the start without finding an ear, i steps back to a
            // convex vertex (or to 0) and is clipped anyway. This keeps the loop shrinking the
            // ring even on degenerate input.
            if (next == 0) {
                while (i > 0 && concave[i]) --i;
                break;
            }
            previous = i;
            i = next;
            next = (next + 1) % vertexCount;
        }
        // Writes the triangle as previous, tip, next, with the ring wrapping at both ends.
        triangles.add(indices[(vertexCount + i - 1) % vertexCount]);
        triangles.add(indices[i]);
        triangles.add(indices[(i + 1) % vertexCount]);
        // Removing the tip shifts later entries down by one. The old neighbour after i is
        // therefore now at i, or at 0 when i was the last entry. Example: with 5 vertices and i=4,
        // the new count is 4, previousIndex is 3 and nextIndex is 0. Only these two vertices can
        // change convexity, so only they are recomputed.
        indices.removeAt((size_t)i);
        concave.removeAt((size_t)i);
        vertexCount--;
        int previousIndex = (vertexCount + i - 1) % vertexCount;
        int nextIndex = i == vertexCount ? 0 : i;
        concave[previousIndex] = isConcave(previousIndex, vertexCount, vertices, indices);
        concave[nextIndex] = isConcave(nextIndex, vertexCount, vertices, indices);
    }
    // The order 2,0,1 matches previous, tip, next with tip 0, so every triangle starts from its
    // previous vertex, as decompose's fan test expects.
    if (vertexCount == 3) {
        triangles.add(indices[2]);
        triangles.add(indices[0]);
        triangles.add(indices[1]);
    }
    return triangles;
}

// Groups the triangles into convex polygons. It first extends fans of consecutive triangles that
// share a first vertex, then attaches leftover single triangles to a polygon's closing edge. The
// returned lists hold flat x,y values, and _convexPolygonsIndices, kept in the same order, holds x
// offsets (vertex number shifted by one), not vertex numbers.
Vector<Vector<float>*>& Triangulator::decompose(Vector<float>& vertices, Vector<int>& triangles) {
    // The previous result goes back to the pools, so any vectors returned by an earlier call are
    // reused.
    for (size_t i = 0; i < _convexPolygons.size(); ++i) _polygonPool.free(_convexPolygons[i]);
    _convexPolygons.clear();
    for (size_t i = 0; i < _convexPolygonsIndices.size(); ++i) _polygonIndicesPool.free(_convexPolygonsIndices[i]);
    _convexPolygonsIndices.clear();

    Vector<int>* polygonIndices = _polygonIndicesPool.obtain();
    polygonIndices->clear();
    Vector<float>* polygon = _polygonPool.obtain();
    polygon->clear();

    // -1 never equals an offset, so the first triangle always starts a new polygon.
    int fanBaseIndex = -1, lastWinding = 0;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        int t1 = triangles[i] << 1, t2 = triangles[i + 1] << 1, t3 = triangles[i + 2] << 1;
        float x1 = vertices[t1], y1 = vertices[t1 + 1];
        float x2 = vertices[t2], y2 = vertices[t2 + 1];
        float x3 = vertices[t3], y3 = vertices[t3 + 1];
        bool merged = false;
        // The offset o points at the polygon's last two vertices. The new third vertex is accepted
        // only if the turn at the last edge and the turn closing back to the first edge both match
        // the first triangle's winding, which keeps the polygon convex.
        if (fanBaseIndex == t1) {
            size_t o = polygon->size() - 4;
            Vector<float>& p = *polygon;
            int winding1 = winding(p[o], p[o + 1], p[o + 2], p[o + 3], x3, y3);
            int winding2 = winding(x3, y3, p[0], p[1], p[2], p[3]);
            if (winding1 == lastWinding && winding2 == lastWinding) {
                polygon->add(x3);
                polygon->add(y3);
                polygonIndices->add(t3);
                merged = true;
            }
        }
        // A polygon that cannot be extended is stored and a new one starts from this triangle. The
        // empty branch is taken only for the first triangle.
        if (!merged) {
            if (polygon->size() > 0) {
                _convexPolygons.add(polygon);
                _convexPolygonsIndices.add(polygonIndices);
            } else {
                _polygonPool.free(polygon);
                _polygonIndicesPool.free(polygonIndices);
            }
            polygon = _polygonPool.obtain();
            polygon->clear();
            polygon->add(x1);
            polygon->add(y1);
            polygon->add(x2);
            polygon->add(y2);
            polygon->add(x3);
            polygon->add(y3);
            polygonIndices = _polygonIndicesPool.obtain();
            polygonIndices->clear();
            polygonIndices->add(t1);
            polygonIndices->add(t2);
            polygonIndices->add(t3);
            lastWinding = winding(x1, y1, x2, y2, x3, y3);
            fanBaseIndex = t1;
        }
    }
    // Stores the last polygon. With no triangles, the initial empty buffers go back to the pools
    // and the result is empty.
    if (polygon->size() > 0) {
        _convexPolygons.add(polygon);
        _convexPolygonsIndices.add(polygonIndices);
    } else {
        _polygonPool.free(polygon);
        _polygonIndicesPool.free(polygonIndices);
    }

    // Second pass: a three-vertex polygon whose first two offsets equal this polygon's first and
    // last offsets shares the closing edge. Its third vertex is appended when both turns keep the
    // winding of this polygon's closing corner.
    for (size_t i = 0, n = _convexPolygons.size(); i < n; ++i) {
        polygonIndices = _convexPolygonsIndices[i];
        // Polygons already emptied by an earlier merge are skipped.
        if (polygonIndices->size() == 0) continue;
        int firstIndex = (*polygonIndices)[0];
        int lastIndex = (*polygonIndices)[polygonIndices->size() - 1];
        polygon = _convexPolygons[i];
        size_t o = polygon->size() - 4;
        Vector<float>& p = *polygon;
        float prevPrevX = p[o], prevPrevY = p[o + 1], prevX = p[o + 2], prevY = p[o + 3];
        float firstX = p[0], firstY = p[1], secondX = p[2], secondY = p[3];
        int winding0 = winding(prevPrevX, prevPrevY, prevX, prevY, firstX, firstY);
        for (size_t ii = 0; ii < n; ++ii) {
            if (ii == i) continue;
            Vector<int>* otherIndices = _convexPolygonsIndices[ii];
            if (otherIndices->size() != 3) continue;
            int otherFirstIndex = (*otherIndices)[0];
            int otherSecondIndex = (*otherIndices)[1];
            int otherLastIndex = (*otherIndices)[2];
            Vector<float>* otherPoly = _convexPolygons[ii];
            float x3 = (*otherPoly)[otherPoly->size() - 2], y3 = (*otherPoly)[otherPoly->size() - 1];
            if (otherFirstIndex != firstIndex || otherSecondIndex != lastIndex) continue;
            int winding1 = winding(prevPrevX, prevPrevY, prevX, prevY, x3, y3);
            int winding2 = winding(x3, y3, firstX, firstY, secondX, secondY);
            if (winding1 == winding0 && winding2 == winding0) {
                // The absorbed triangle is emptied rather than removed, so positions in both lists
                // stay valid during the scan.
                otherPoly->clear();
                otherIndices->clear();
                polygon->add(x3);
                polygon->add(y3);
                polygonIndices->add(otherLastIndex);
                // The appended vertex becomes the new last corner for the following turn tests.
                prevPrevX = prevX;
                prevPrevY = prevY;
                prevX = x3;
                prevY = y3;
                ii = 0;
            }
        }
    }

    // Walks backwards so removals do not shift entries not yet visited, and both lists stay
    // aligned.
    for (size_t i = _convexPolygons.size(); i > 0; --i) {
        polygon = _convexPolygons[i - 1];
        if (polygon->size() == 0) {
            _convexPolygons.removeAt(i - 1);
            _polygonPool.free(polygon);
            polygonIndices = _convexPolygonsIndices[i - 1];
            _convexPolygonsIndices.removeAt(i - 1);
            _polygonIndicesPool.free(polygonIndices);
        }
    }
    return _convexPolygons;
}

// ---- SkeletonClipping ----

SkeletonClipping::SkeletonClipping() : _clipAttachment(nullptr), _clippingPolygons(nullptr) {
    // Reserves room up front so typical meshes do not regrow these buffers on every draw.
    _clipOutput.ensureCapacity(128);
    _clippedVertices.ensureCapacity(128);
    _clippedTriangles.ensureCapacity(128);
    _clippedUVs.ensureCapacity(128);
}

SkeletonClipping::~SkeletonClipping() = default;

// Only one clip can be active. A second call, or a null clip, returns 0 and changes nothing. The
// clip's world vertices (n floats, stride 2) are made clockwise, triangulated and decomposed.
// _clippingPolygons points into the triangulator's storage, and the return value is the number of
// convex pieces.
size_t SkeletonClipping::clipStart(Slot& slot, ClippingAttachment* clip) {
    if (_clipAttachment || !clip) return 0;
    _clipAttachment = clip;
    size_t n = clip->getWorldVerticesLength();
    _clippingPolygon.setSize(n, 0);
    if (n > 0) clip->computeWorldVertices(slot, 0, n, _clippingPolygon, 0, 2);
    makeClockwise(_clippingPolygon);
    _clippingPolygons = &_triangulator.decompose(_clippingPolygon, _triangulator.triangulate(_clippingPolygon));
    for (size_t i = 0; i < _clippingPolygons->size(); ++i) {
        Vector<float>* polygon = (*_clippingPolygons)[i];
        // Each piece is made clockwise again and closed by repeating its first vertex, because
        // clip() walks the edges i→i+1 and takes its inside test from that order.
        makeClockwise(*polygon);
        polygon->add((*polygon)[0]);
        polygon->add((*polygon)[1]);
    }
    return _clippingPolygons->size();
}

// Ends the clip only when this slot's data is the clip's end slot, so callers can call it after
// every slot.
void SkeletonClipping::clipEnd(Slot& slot) {
    if (_clipAttachment && _clipAttachment->getEndSlot() == &slot.getData()) clipEnd();
}

// Also clears the clipped output, so the results must be used before this call.
void SkeletonClipping::clipEnd() {
    if (!_clipAttachment) return;
    _clipAttachment = nullptr;
    _clippingPolygons = nullptr;
    _clippedVertices.clear();
    _clippedUVs.clear();
    _clippedTriangles.clear();
    _clippingPolygon.clear();
}

// Stride 2 over the vectors' buffers. The UVs are read with the same offsets as the positions.
void SkeletonClipping::clipTriangles(Vector<float>& vertices, Vector<unsigned short>& triangles, Vector<float>& uvs) {
    clipTriangles(vertices.buffer(), triangles.buffer(), triangles.size(), uvs.buffer(), 2);
}

// Each input triangle is tried against every convex piece in turn. When clip() reports a cut, the
// clipped polygon is added and the next piece is tried, so one triangle can yield parts from
// several pieces. When it reports the triangle wholly inside, the triangle is copied unchanged and
// the remaining pieces are skipped. index counts the output vertices that the triangles refer to.
// With no active clip, the output stays empty.
void SkeletonClipping::clipTriangles(float* vertices, unsigned short* triangles, size_t trianglesLength, float* uvs,
                                     size_t stride) {
    _clippedVertices.clear();
    _clippedUVs.clear();
    _clippedTriangles.clear();
    if (!_clippingPolygons) return;
    Vector<Vector<float>*>& polygons = *_clippingPolygons;
    size_t polygonsCount = polygons.size();
    size_t index = 0;
    for (size_t i = 0; i + 2 < trianglesLength; i += 3) {
        // The vertex number times stride gives the float offset into both vertices and uvs.
        size_t vertexOffset = triangles[i] * stride;
        float x1 = vertices[vertexOffset], y1 = vertices[vertexOffset + 1];
        float u1 = uvs[vertexOffset], v1 = uvs[vertexOffset + 1];
        vertexOffset = triangles[i + 1] * stride;
        float x2 = vertices[vertexOffset], y2 = vertices[vertexOffset + 1];
        float u2 = uvs[vertexOffset], v2 = uvs[vertexOffset + 1];
        vertexOffset = triangles[i + 2] * stride;
        float x3 = vertices[vertexOffset], y3 = vertices[vertexOffset + 1];
        float u3 = uvs[vertexOffset], v3 = uvs[vertexOffset + 1];

        for (size_t p = 0; p < polygonsCount; p++) {
            size_t s = _clippedVertices.size();
            if (clip(x1, y1, x2, y2, x3, y3, polygons[p], &_clipOutput)) {
                size_t clipOutputLength = _clipOutput.size();
                // Empty output means the triangle lies wholly outside this piece.
                if (clipOutputLength == 0) continue;
                size_t clipOutputCount = clipOutputLength >> 1;
                // Vertex numbers are 16-bit: a result that would pass them is dropped, never wrapped.
                if (clipOutputCount < 3 || index + clipOutputCount > kMaxClippedVertices) continue;
                // a, b and c are the barycentric weights of vertices 1, 2 and 3, and d is the
                // inverse determinant. Example: the point (x1,y1) gives c0=x1-x3 and c1=y1-y3, so
                // a=1 and b=0, and the UV equals (u1,v1).
                float d0 = y2 - y3, d1 = x3 - x2, d2 = x1 - x3, d4 = y3 - y1;
                float d = 1 / (d0 * d2 + d1 * (y1 - y3));
                _clippedVertices.setSize(s + clipOutputCount * 2, 0);
                _clippedUVs.setSize(s + clipOutputCount * 2, 0);
                for (size_t ii = 0; ii < clipOutputLength; ii += 2) {
                    float x = _clipOutput[ii], y = _clipOutput[ii + 1];
                    _clippedVertices[s] = x;
                    _clippedVertices[s + 1] = y;
                    float c0 = x - x3, c1 = y - y3;
                    float a = (d0 * c0 + d1 * c1) * d;
                    float b = (d4 * c0 + d2 * c1) * d;
                    float c = 1 - a - b;
                    _clippedUVs[s] = u1 * a + u2 * b + u3 * c;
                    _clippedUVs[s + 1] = v1 * a + v2 * b + v3 * c;
                    s += 2;
                }
                // A convex result of k vertices becomes k-2 fan triangles from its first vertex.
                // Example: k=5 gives (0,1,2), (0,2,3) and (0,3,4), each offset by index.
                s = _clippedTriangles.size();
                _clippedTriangles.setSize(s + 3 * (clipOutputCount - 2), 0);
                for (size_t ii = 1; ii + 1 < clipOutputCount; ii++) {
                    _clippedTriangles[s] = (unsigned short)index;
                    _clippedTriangles[s + 1] = (unsigned short)(index + ii);
                    _clippedTriangles[s + 2] = (unsigned short)(index + ii + 1);
                    s += 3;
                }
                index += clipOutputCount;
            } else {
                // The triangle is inside this piece and is copied whole. If three more vertices
                // would pass the limit, it is dropped.
                if (index + 3 > kMaxClippedVertices) break;
                _clippedVertices.setSize(s + 6, 0);
                _clippedUVs.setSize(s + 6, 0);
                _clippedVertices[s] = x1;
                _clippedVertices[s + 1] = y1;
                _clippedVertices[s + 2] = x2;
                _clippedVertices[s + 3] = y2;
                _clippedVertices[s + 4] = x3;
                _clippedVertices[s + 5] = y3;
                _clippedUVs[s] = u1;
                _clippedUVs[s + 1] = v1;
                _clippedUVs[s + 2] = u2;
                _clippedUVs[s + 3] = v2;
                _clippedUVs[s + 4] = u3;
                _clippedUVs[s + 5] = v3;
                s = _clippedTriangles.size();
                _clippedTriangles.setSize(s + 3, 0);
                _clippedTriangles[s] = (unsigned short)index;
                _clippedTriangles[s + 1] = (unsigned short)(index + 1);
                _clippedTriangles[s + 2] = (unsigned short)(index + 2);
                index += 3;
                break;
            }
        }
    }
}

// Clips one triangle against one closed, clockwise convex polygon, edge by edge. It returns false
// only when no edge cut the triangle, and then output holds the three original vertices. It
// returns true with an empty output when the triangle is fully outside.
bool SkeletonClipping::clip(float x1, float y1, float x2, float y2, float x3, float y3, Vector<float>* clippingArea,
                            Vector<float>* output) {
    Vector<float>* originalOutput = output;
    bool clipped = false;
    // Fewer than three floats pairs, counting the closing vertex, clip the triangle away entirely.
    if (clippingArea->size() < 6) {
        output->clear();
        return true;
    }
    Vector<float>* input;
    // The two buffers swap after every edge but the last. Choosing the starting buffer by
    // edge-count parity leaves the result in the caller's vector. Example: a closed triangle has 8
    // floats and 3 edges, 8%4=0, so output starts as the caller's and two swaps bring it back
    // there.
    if (clippingArea->size() % 4 >= 2) {
        input = output;
        output = &_scratch;
    } else {
        input = &_scratch;
    }
    // The first vertex is repeated so the inner loop can walk every edge, including the closing
    // one.
    input->clear();
    input->add(x1);
    input->add(y1);
    input->add(x2);
    input->add(y2);
    input->add(x3);
    input->add(y3);
    input->add(x1);
    input->add(y1);
    output->clear();

    Vector<float>& clippingVertices = *clippingArea;
    // This is the offset of the last edge's start, and the loop stops after that edge.
    size_t clippingVerticesLast = clippingArea->size() - 4;
    for (size_t i = 0;; i += 2) {
        float edgeX = clippingVertices[i], edgeY = clippingVertices[i + 1];
        float edgeX2 = clippingVertices[i + 2], edgeY2 = clippingVertices[i + 3];
        float deltaX = edgeX - edgeX2, deltaY = edgeY - edgeY2;
        Vector<float>& inputVertices = *input;
        size_t inputVerticesLength = input->size() - 2, outputStart = output->size();
        for (size_t ii = 0; ii < inputVerticesLength; ii += 2) {
            float inputX = inputVertices[ii], inputY = inputVertices[ii + 1];
            float inputX2 = inputVertices[ii + 2], inputY2 = inputVertices[ii + 3];
            // A result above zero is the kept side. For a clockwise polygon with y up, this is the
            // interior. Example: edge (0,0)→(0,1) with point (0.5,0.5) gives 0.5.
            bool side2 = deltaX * (inputY2 - edgeY2) - deltaY * (inputX2 - edgeX2) > 0;
            // There are four cases. Both ends in keeps the second end, in-to-out adds the
            // crossing, out-to-in adds the crossing then the second end, and both out adds
            // nothing.
            if (deltaX * (inputY - edgeY2) - deltaY * (inputX - edgeX2) > 0) {
                if (side2) {
                    output->add(inputX2);
                    output->add(inputY2);
                    continue;
                }
                float c0 = inputY2 - inputY, c2 = inputX2 - inputX;
                float s = c0 * (edgeX2 - edgeX) - c2 * (edgeY2 - edgeY);
                // Near-parallel lines would divide by almost zero, so the edge start is used
                // instead.
                if (MathUtil::abs(s) > 0.000001f) {
                    float ua = (c2 * (edgeY - inputY) - c0 * (edgeX - inputX)) / s;
                    output->add(edgeX + (edgeX2 - edgeX) * ua);
                    output->add(edgeY + (edgeY2 - edgeY) * ua);
                } else {
                    output->add(edgeX);
                    output->add(edgeY);
                }
            } else if (side2) {
                float c0 = inputY2 - inputY, c2 = inputX2 - inputX;
                float s = c0 * (edgeX2 - edgeX) - c2 * (edgeY2 - edgeY);
                if (MathUtil::abs(s) > 0.000001f) {
                    float ua = (c2 * (edgeY - inputY) - c0 * (edgeX - inputX)) / s;
                    output->add(edgeX + (edgeX2 - edgeX) * ua);
                    output->add(edgeY + (edgeY2 - edgeY) * ua);
                } else {
                    output->add(edgeX);
                    output->add(edgeY);
                }
                output->add(inputX2);
                output->add(inputY2);
            }
            clipped = true;
        }
        // An edge that produced nothing means the whole triangle is outside.
        if (outputStart == output->size()) {
            originalOutput->clear();
            return true;
        }
        // Closes the new polygon for the next edge's walk.
        output->add((*output)[0]);
        output->add((*output)[1]);
        if (i >= clippingVerticesLast) break;
        Vector<float>* temp = output;
        output = input;
        output->clear();
        input = temp;
    }
    // Drops the closing duplicate, copying only if the result ended in the scratch buffer.
    if (originalOutput != output) {
        originalOutput->clear();
        for (size_t i = 0, n = output->size() - 2; i < n; ++i) originalOutput->add((*output)[i]);
    } else {
        originalOutput->setSize(originalOutput->size() - 2, 0);
    }
    return clipped;
}

// The shoelace sum is positive for counterclockwise order with y up. A negative sum is already
// clockwise and is left alone. Otherwise vertex pairs are swapped from both ends, which reverses
// the order. Example: 8 floats swaps 0↔6 and 2↔4. Fewer than two vertices are left untouched.
void SkeletonClipping::makeClockwise(Vector<float>& polygon) {
    size_t verticeslength = polygon.size();
    if (verticeslength < 4) return;
    float area = polygon[verticeslength - 2] * polygon[1] - polygon[0] * polygon[verticeslength - 1];
    for (size_t i = 0, n = verticeslength - 3; i < n; i += 2) {
        float p1x = polygon[i], p1y = polygon[i + 1], p2x = polygon[i + 2], p2y = polygon[i + 3];
        area += p1x * p2y - p2x * p1y;
    }
    if (area < 0) return;
    for (size_t i = 0, lastX = verticeslength - 2, n = verticeslength >> 1; i < n; i += 2) {
        float x = polygon[i], y = polygon[i + 1];
        size_t other = lastX - i;
        polygon[i] = polygon[other];
        polygon[i + 1] = polygon[other + 1];
        polygon[other] = x;
        polygon[other + 1] = y;
    }
}

// ---- SkeletonBounds ----

SkeletonBounds::SkeletonBounds() : _minX(0), _minY(0), _maxX(0), _maxY(0) {}

// Deletes both the recycled polygons and the ones from the last update.
SkeletonBounds::~SkeletonBounds() {
    deleteOwned(_polygonPool);
    deleteOwned(_polygons);
}

// Returns the previous polygons to the pool, then records each bounding box on a slot with an
// active bone, in slot order. _count is the float count, and a reused vertex buffer only grows.
// With updateAabb and no boxes, min stays at FLT_MAX and max at -FLT_MAX, so aabbcontainsPoint is
// false everywhere.
void SkeletonBounds::update(Skeleton& skeleton, bool updateAabb) {
    _boundingBoxes.clear();
    for (size_t i = 0; i < _polygons.size(); ++i) _polygonPool.add(_polygons[i]);
    _polygons.clear();
    Vector<Slot*>& slots = skeleton.getSlots();
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot* slot = slots[i];
        if (!slot->getBone().isActive()) continue;
        Attachment* attachment = slot->getAttachment();
        if (!attachment || !attachment->getRTTI().instanceOf(BoundingBoxAttachment::rtti)) continue;
        BoundingBoxAttachment* box = static_cast<BoundingBoxAttachment*>(attachment);
        _boundingBoxes.add(box);
        Polygon* polygon;
        if (_polygonPool.size() > 0) {
            polygon = _polygonPool[_polygonPool.size() - 1];
            _polygonPool.removeAt(_polygonPool.size() - 1);
        } else {
            polygon = new (__FILE__, __LINE__) Polygon();
        }
        _polygons.add(polygon);
        size_t count = box->getWorldVerticesLength();
        polygon->_count = (int)count;
        if (polygon->_vertices.size() < count) polygon->_vertices.setSize(count, 0);
        if (count > 0) box->computeWorldVertices(*slot, 0, count, polygon->_vertices, 0, 2);
    }
    if (updateAabb) {
        float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
        for (size_t i = 0; i < _polygons.size(); ++i) {
            Polygon* polygon = _polygons[i];
            Vector<float>& v = polygon->_vertices;
            for (int ii = 0; ii + 1 < polygon->_count; ii += 2) {
                float x = v[ii], y = v[ii + 1];
                minX = MathUtil::min(minX, x);
                minY = MathUtil::min(minY, y);
                maxX = MathUtil::max(maxX, x);
                maxY = MathUtil::max(maxY, y);
            }
        }
        _minX = minX;
        _minY = minY;
        _maxX = maxX;
        _maxY = maxY;
    } else {
        // Without a computed box, the bounds span all floats, so every AABB test passes.
        _minX = -FLT_MAX;
        _minY = -FLT_MAX;
        _maxX = FLT_MAX;
        _maxY = FLT_MAX;
    }
}

// Inclusive on every edge.
bool SkeletonBounds::aabbcontainsPoint(float x, float y) {
    return x >= _minX && x <= _maxX && y >= _minY && y <= _maxY;
}

// Rejects a segment whose ends both lie beyond the same side. It then checks where the segment's
// line meets the left and right sides, then the bottom and top, with strict bounds so exact corner
// touches do not count.
bool SkeletonBounds::aabbintersectsSegment(float x1, float y1, float x2, float y2) {
    float minX = _minX, minY = _minY, maxX = _maxX, maxY = _maxY;
    if ((x1 <= minX && x2 <= minX) || (y1 <= minY && y2 <= minY) || (x1 >= maxX && x2 >= maxX) ||
        (y1 >= maxY && y2 >= maxY))
        return false;
    float m = (y2 - y1) / (x2 - x1);
    float y = m * (minX - x1) + y1;
    if (y > minY && y < maxY) return true;
    y = m * (maxX - x1) + y1;
    if (y > minY && y < maxY) return true;
    float x = (minY - y1) / m + x1;
    if (x > minX && x < maxX) return true;
    x = (maxY - y1) / m + x1;
    if (x > minX && x < maxX) return true;
    return false;
}

// Strict comparisons, so boxes that only share an edge do not overlap.
bool SkeletonBounds::aabbOverlaps(const SkeletonBounds& other) const {
    return _minX < other._maxX && _maxX > other._minX && _minY < other._maxY && _maxY > other._minY;
}

// Even-odd rule: each edge that crosses height y to the left of x flips inside. The y test is
// half-open, so a vertex exactly at height y is counted once. prevIndex starts at the last vertex
// so the closing edge is included.
bool SkeletonBounds::containsPoint(Polygon* polygon, float x, float y) {
    int nn = polygon->_count;
    if (nn <= 0) return false;
    Vector<float>& vertices = polygon->_vertices;
    int prevIndex = nn - 2;
    bool inside = false;
    for (int ii = 0; ii + 1 < nn; ii += 2) {
        float vertexY = vertices[ii + 1];
        float prevY = vertices[prevIndex + 1];
        if ((vertexY < y && prevY >= y) || (prevY < y && vertexY >= y)) {
            float vertexX = vertices[ii];
            if (vertexX + (y - vertexY) / (prevY - vertexY) * (vertices[prevIndex] - vertexX) < x) inside = !inside;
        }
        prevIndex = ii;
    }
    return inside;
}

// Returns the first box in slot order whose polygon holds the point. This relies on the two lists
// staying aligned.
BoundingBoxAttachment* SkeletonBounds::containsPoint(float x, float y) {
    for (size_t i = 0; i < _polygons.size(); ++i)
        if (containsPoint(_polygons[i], x, y)) return _boundingBoxes[i];
    return nullptr;
}

BoundingBoxAttachment* SkeletonBounds::intersectsSegment(float x1, float y1, float x2, float y2) {
    for (size_t i = 0; i < _polygons.size(); ++i)
        if (intersectsSegment(_polygons[i], x1, y1, x2, y2)) return _boundingBoxes[i];
    return nullptr;
}

// Starting with the closing edge, each polygon edge's line is intersected with the segment's line
// using determinants. A hit needs the crossing's x and y to lie within both segments' ranges.
bool SkeletonBounds::intersectsSegment(Polygon* polygon, float x1, float y1, float x2, float y2) {
    int nn = polygon->_count;
    if (nn < 2) return false;
    Vector<float>& vertices = polygon->_vertices;
    float width12 = x1 - x2, height12 = y1 - y2;
    float det1 = x1 * y2 - y1 * x2;
    float x3 = vertices[nn - 2], y3 = vertices[nn - 1];
    for (int ii = 0; ii + 1 < nn; ii += 2) {
        float x4 = vertices[ii], y4 = vertices[ii + 1];
        float det2 = x3 * y4 - y3 * x4;
        float width34 = x3 - x4, height34 = y3 - y4;
        float det3 = width12 * height34 - height12 * width34;
        float x = (det1 * width34 - width12 * det2) / det3;
        if (((x >= x3 && x <= x4) || (x >= x4 && x <= x3)) && ((x >= x1 && x <= x2) || (x >= x2 && x <= x1))) {
            float y = (det1 * height34 - height12 * det2) / det3;
            if (((y >= y3 && y <= y4) || (y >= y4 && y <= y3)) && ((y >= y1 && y <= y2) || (y >= y2 && y <= y1)))
                return true;
        }
        x3 = x4;
        y3 = y4;
    }
    return false;
}

// Linear search, which gives null for a box not recorded by the last update.
Polygon* SkeletonBounds::getPolygon(BoundingBoxAttachment* attachment) {
    int index = _boundingBoxes.indexOf(attachment);
    return index < 0 ? nullptr : _polygons[(size_t)index];
}

}  // namespace spine
