/*
 * Implements the range-based assembler. Script sets a render data list, a vertex format, and
 * per-range effects, mesh indices and vertex/index windows; each setter marks what must be
 * resolved again or logged again. setVertexFormat works out element offsets and the _fits flag
 * that every writer tests first. At fill time resolvedRange caches each range's array pointers and
 * byte lengths, window bounds the range within them, and copyRange checks the indices, copies the
 * vertices into a batch buffer (positions optionally moved to world space) and writes the indices
 * shifted. Opacity goes from opacityDue through spreadOpacity, which marks the ranges, to
 * updateOpacity per range, then settleOpacity.
 */
#include "renderer/scene/assembler/Assembler.h"

#include "platform/Log.h"
#include "renderer/core/Effect.h"
#include "renderer/core/Pass.h"
#include "renderer/gfx/NameHash.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tarvo2d {
namespace renderer {

Assembler::~Assembler() {
    // reset releases the effect each range holds before the list and format fields are released.
    reset();
    safeRelease(_datas);
    safeRelease(_vfmt);
}

void Assembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene*) {
    if (batcher != nullptr && node != nullptr) {
        // Hands itself and the node's culling mask to the batcher; nothing is committed when
        // either pointer is null.
        batcher->commit(node, this, node->getCullingMask());
    }
}

void Assembler::reset() {
    for (Range& range : _ranges) {
        safeRelease(range.effect);
    }
    _ranges.clear();
    // Ranges are gone, so cached array pointers and prefetch addresses must not survive.
    invalidateSources();
}

void Assembler::invalidateSources() {
    _resolvedAt = 0;
    for (const void*& address : _hot) {
        // Clearing the prefetch addresses keeps prefetchSources from pointing into ranges or
        // arrays that were just dropped.
        address = nullptr;
    }
}

Assembler::Range* Assembler::rangeAt(size_t index) {
    // An index from script at or past kMaxRanges (65536) would otherwise grow the list to that
    // size.
    if (index >= kMaxRanges) {
        log("Assembler: range index %zu refused", index);
        return nullptr;
    }
    if (index >= _ranges.size()) {
        // Growing fills the gap with default ranges (meshIndex -1, counts -1), and it may move the
        // vector. The cached _hot[0] and the new ranges' sources then have to be resolved again.
        _ranges.resize(index + 1);
        invalidateSources();
    }
    return &_ranges[index];
}

void Assembler::setRenderDataList(RenderDataList* list) {
    if (list != _datas) {
        // Only a different list changes the retained pointer and allows a new refusal log.
        assignRetained(_datas, list);
        refusalsChanged();
    }
    // Done even for the same list, so the next resolvedRange reads the arrays again.
    invalidateSources();
}

void Assembler::resolveSources() {
    for (size_t i = 0; i < _ranges.size(); ++i) {
        Range& range = _ranges[i];
        const RenderData* data = dataOf(i);
        // A range whose render data is missing or has no vertex array resolves to null arrays and
        // zero lengths. copyRange and updateOpacity then skip it.
        const bool usable = data != nullptr && data->getVertices() != nullptr;
        uint8_t* vertices = usable ? data->getVertices() : nullptr;
        const size_t vBytes = usable ? data->getVBytes() : 0;
        const uint16_t* indices = usable ? data->getIndices() : nullptr;
        const size_t iBytes = usable ? data->getIBytes() : 0;
        if (vertices != range.sourceVertices || vBytes != range.sourceVBytes || indices != range.sourceIndices ||
            iBytes != range.sourceIBytes) {
            // Any change in a range's arrays re-arms refuse, since a window that was refused may
            // now fit.
            refusalsChanged();  // other arrays: what is refused may differ
        }
        range.sourceVertices = vertices;
        range.sourceVBytes = vBytes;
        range.sourceIndices = indices;
        range.sourceIBytes = iBytes;
    }
    // Stamping the global change count makes resolvedRange skip this loop until some render data
    // changes again.
    _resolvedAt = RenderData::changeCount();
    _hot[0] = _ranges.empty() ? nullptr : _ranges.data();
    _hot[1] = _ranges.empty() ? nullptr : _ranges[0].sourceVertices;
    // A third address, 64 bytes into range 0's vertices, is set only when the array is longer than
    // 64 bytes.
    _hot[2] = _ranges.empty() || _ranges[0].sourceVBytes <= 64 ? nullptr : _ranges[0].sourceVertices + 64;
    _hot[3] = _ranges.empty() ? nullptr : _ranges[0].sourceIndices;
}

void Assembler::setVertexFormat(VertexFormat* format) {
    if (format != _vfmt) {
        assignRetained(_vfmt, format);
        refusalsChanged();
    }
    // Each kept field is assigned once: the same format again changes none.
    uint32_t bytesPerVertex = 0, posOffset = 0, posCount = 0;
    _hasColor = false;
    _alphaOffset = 0;
    _positionFloats = _colorBytes = false;
    if (format != nullptr) {
        bytesPerVertex = format->getBytes();
        // The writers step through a vertex in floats (positions) and bytes
        // (colour): each element they write must hold what they write, in
        // the type they write it.
        const uint64_t vertexBytes = bytesPerVertex;
        if (const VertexFormat::Element* position = format->getElement(ATTR_POSITION_HASH)) {
            // Stored in floats: for a position at byte 8 this gives float 2 of the vertex.
            posOffset = position->offset / 4;
            posCount = position->num;
            // Example: a 24-byte vertex with 3 float positions at offset 0 fits, since 0 + 12 <=
            // 24. Offset 2, or a 22-byte vertex, fails the whole-float test.
            _positionFloats = position->type == GL_FLOAT && position->offset % 4 == 0 && vertexBytes % 4 == 0 &&
                              position->offset + uint64_t{4} * position->num <= vertexBytes;
        }
        if (const VertexFormat::Element* color = format->getElement(ATTR_COLOR_HASH)) {
            _hasColor = true;
            // The alpha byte is the fourth colour byte. With a_color at byte 12, alpha is byte 15,
            // and updateOpacity reaches RGB at 12 to 14 through alpha[-3..-1].
            _alphaOffset = color->offset + 3;
            _colorBytes = VertexFormat::componentBytes(color->type) == 1 && color->num == 4 &&
                          color->offset + uint64_t{4} <= vertexBytes;
        }
    }
    _bytesPerVertex = bytesPerVertex;
    _posOffset = posOffset;
    _posCount = posCount;
    // Fit depends on the new offsets and flags, so it is worked out after they are stored.
    checkFit();
}

const char* Assembler::colourMisfit() const {
    // A format without a_color needs no colour bytes. Ignoring opacity removes the need too.
    if (_hasColor && !_colorBytes && !_ignoreOpacity) {
        return "a_color does not hold the four colour bytes opacity is written into";
    }
    return nullptr;
}

const char* Assembler::misfit() const {
    if (const char* why = colourMisfit()) {
        return why;
    }
    // Positions are checked only for 2 or 3 components and only while the world matrix is applied.
    // Otherwise no position writer runs.
    if ((_posCount == 2 || _posCount == 3) && !_positionFloats && !_ignoreWorldMatrix) {
        return "a_position cannot be written as floats in the vertex";
    }
    return nullptr;
}

void Assembler::checkFit() {
    // A kept field: a change marks the kept children.
    _fits = _vfmt != nullptr && _bytesPerVertex > 0 && misfit() == nullptr;
}

void Assembler::refuse(const char* format, ...) {
    if (_refused) {
        return;
    }
    _refused = true;
    char line[256];
    va_list args;
    va_start(args, format);
    // vsnprintf truncates the message to 255 characters plus the terminator.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Nothing more is logged until refusalsChanged clears _refused.
    log("%s", line);
}

void Assembler::ignoreWorldMatrix() {
    _ignoreWorldMatrix = true;
    // misfit reads both ignore flags, so setting one can turn a misfit format into a fitting one.
    checkFit();
}

void Assembler::ignoreOpacityFlag() {
    _ignoreOpacity = true;
    checkFit();
}

void Assembler::updateEffect(size_t index, EffectBase* effect) {
    if (Range* range = rangeAt(index)) {
        if (range->effect != effect) {
            // assignRetained runs only for a different effect, which avoids a release and retain
            // of the same object.
            assignRetained(range->effect, effect);
        }
    }
}

void Assembler::updateMeshIndex(size_t index, int32_t meshIndex) {
    if (Range* range = rangeAt(index)) {
        range->meshIndex = meshIndex;
        // The range now names different render data, so its cached arrays are stale.
        invalidateSources();
        refusalsChanged();
    }
}

void Assembler::updateVerticesRange(size_t index, int32_t start, int32_t count) {
    if (Range* range = rangeAt(index)) {
        if (range->verticesStart != start || range->verticesCount != count) {
            range->verticesStart = start;
            range->verticesCount = count;
            refusalsChanged();
        }
        // Sets the script-visible opacity bit, so the next opacityDue spreads a rewrite of colours
        // over the ranges.
        if (uint32_t* word = getDirtyWord()) *word |= ASSEMBLER_OPACITY;
    }
}

void Assembler::updateIndicesRange(size_t index, int32_t start, int32_t count) {
    if (Range* range = rangeAt(index)) {
        if (range->indicesStart != start || range->indicesCount != count) {
            range->indicesStart = start;
            range->indicesCount = count;
            refusalsChanged();
        }
    }
}

RenderData* Assembler::dataOf(size_t index) const {
    if (_datas == nullptr || index >= _ranges.size()) {
        return nullptr;
    }
    const int32_t mesh = _ranges[index].meshIndex;
    // A negative mesh index means the range uses the render data at its own index. Example: range
    // 2 with mesh -1 reads data 2, and with mesh 0 reads data 0.
    return _datas->getRenderData(mesh >= 0 ? static_cast<size_t>(mesh) : index);
}

bool Assembler::window(const Range& range, uint32_t bytesPerVertex, uint32_t* vStart, uint32_t* vCount,
                       uint32_t* iStart, uint32_t* iCount) {
    // Example: 96 vertex bytes at 24 per vertex gives 4 vertices, and 12 index bytes gives 6
    // uint16 indices.
    const uint64_t vertices = bytesPerVertex > 0 ? range.sourceVBytes / bytesPerVertex : 0;
    const uint64_t indices = range.sourceIBytes / 2;
    if (range.verticesStart < 0 || range.indicesStart < 0) {
        return false;
    }
    const uint64_t vs = static_cast<uint64_t>(range.verticesStart);
    const uint64_t is = static_cast<uint64_t>(range.indicesStart);
    // A negative count means "to the end": with start 1 of 4 vertices, vc is 3. A start past the
    // end gives 0.
    const uint64_t vc = range.verticesCount < 0 ? (vertices > vs ? vertices - vs : 0)
                                                : static_cast<uint64_t>(range.verticesCount);
    const uint64_t ic = range.indicesCount < 0 ? (indices > is ? indices - is : 0)
                                               : static_cast<uint64_t>(range.indicesCount);
    // The sums are done in 64 bits, so int32 starts and counts cannot wrap past the check.
    if (vs + vc > vertices || is + ic > indices) {
        return false;
    }
    *vStart = static_cast<uint32_t>(vs);
    *vCount = static_cast<uint32_t>(vc);
    *iStart = static_cast<uint32_t>(is);
    *iCount = static_cast<uint32_t>(ic);
    return true;
}

void Assembler::fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) {
    // World-space positions are written only when neither the model nor the ignore flag carries
    // the matrix.
    copyRange(node, batcher, index, _vfmt, !_useModel && !_ignoreWorldMatrix);
}

void Assembler::copyRange(NodeProxy* node, ModelBatcher* batcher, size_t index, VertexFormat* format,
                          bool toWorld) {
    const uint32_t bytesPerVertex = format != nullptr ? format->getBytes() : 0;
    if (_datas == nullptr || format == nullptr || bytesPerVertex == 0) {
        return;
    }
    if (!_fits) {
        // A refusal is logged only when there is a format for refuseFormat to describe; with none,
        // nothing is drawn silently.
        if (_vfmt != nullptr && _bytesPerVertex > 0) refuseFormat(index);
        return;
    }
    const Range* range = resolvedRange(index);
    if (range == nullptr || range->sourceVertices == nullptr) {
        return;
    }
    uint32_t vStart, vCount, iStart, iCount;
    if (!window(*range, bytesPerVertex, &vStart, &vCount, &iStart, &iCount)) {
        refuse("Assembler: range %zu does not fit its render data; skipped", index);
        return;
    }
    // Script may rewrite indices at any time: each one is checked every
    // frame (one pass, no branch per index), then copied shifted.
    const uint16_t* srcIndices = range->sourceIndices + iStart;
    uint32_t outside = 0;
    for (uint32_t i = 0; i < iCount; ++i) {
        // In unsigned arithmetic an index below vStart wraps to a huge value, so one comparison
        // catches both sides. Example: vStart 4, vCount 3, index 2 gives 0xFFFFFFFE >= 3 and is
        // flagged; index 5 gives 1 and passes.
        outside |= static_cast<uint32_t>(static_cast<uint32_t>(srcIndices[i]) - vStart >= vCount);
    }
    if (outside != 0) {
        // This slow pass runs only on failure, to name the first bad index in the log.
        for (uint32_t i = 0; i < iCount; ++i) {
            const uint16_t v = srcIndices[i];
            if (v < vStart || v >= vStart + vCount) {
                refuse("Assembler: range %zu names vertex %u outside it; skipped", index, v);
                break;
            }
        }
        return;
    }
    MeshBuffer* buffer = batcher->getBuffer(format);
    MeshBuffer::OffsetInfo offsets;
    // When the buffer cannot grant the space, the range is not drawn this frame.
    if (!buffer->request(vCount, iCount, &offsets)) {
        return;
    }
    uint8_t* dst = buffer->getVertexData() + offsets.byteOffset;
    const uint8_t* src = range->sourceVertices + static_cast<size_t>(vStart) * bytesPerVertex;
    // _posOffset and _posCount describe _vfmt only, so a transform is done only for that format.
    if (toWorld && format == _vfmt && node != nullptr && (_posCount == 2 || _posCount == 3)) {
        // One pass: the vertex is copied, then its position replaced.
        const float* m = node->getWorldMatrix().m;
        const float m0 = m[0], m1 = m[1], m4 = m[4], m5 = m[5], m12 = m[12], m13 = m[13];
        memcpy(dst, src, static_cast<size_t>(vCount) * bytesPerVertex);
        // The stride is in floats. The fit check guarantees bytesPerVertex is a multiple of 4 and
        // positions lie at float offsets.
        const uint32_t stride = bytesPerVertex / 4;
        auto* floats = reinterpret_cast<float*>(dst);
        if (_posCount == 2) {
            for (uint32_t v = 0; v < vCount; ++v) {
                float* p = floats + static_cast<size_t>(v) * stride + _posOffset;
                const float x = p[0], y = p[1];
                // Two-float positions take z as 0, so column m[8] contributes nothing.
                p[0] = m0 * x + m4 * y + m[8] * 0.0f + m12;
                p[1] = m1 * x + m5 * y + m[9] * 0.0f + m13;
            }
        } else {
            for (uint32_t v = 0; v < vCount; ++v) {
                float* p = floats + static_cast<size_t>(v) * stride + _posOffset;
                const float x = p[0], y = p[1], z = p[2];
                p[0] = m0 * x + m4 * y + m[8] * z + m12;
                p[1] = m1 * x + m5 * y + m[9] * z + m13;
                p[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
            }
        }
    } else {
        // Source vertices are already in their final space, or the model applies the matrix.
        memcpy(dst, src, static_cast<size_t>(vCount) * bytesPerVertex);
    }
    uint16_t* dstIndices = buffer->getIndexData() + offsets.indexOffset;
    // Unsigned wrap makes the shift work both ways. With vertexOffset 10 and vStart 4 the shift is
    // 6, so source index 5 becomes 11. With vertexOffset 2 and vStart 4 the shift wraps, and 5
    // still becomes 3 after truncation.
    const uint32_t shift = offsets.vertexOffset - vStart;
    for (uint32_t i = 0; i < iCount; ++i) {
        dstIndices[i] = static_cast<uint16_t>(shift + srcIndices[i]);
    }
}

bool Assembler::spreadOpacity() {
    if (_ignoreOpacity) {
        // With opacity ignored, nothing written is owed, so both bits are dropped and no range is
        // marked.
        _owed &= ~(OWED_OPACITY | OWED_RANGE_OPACITY);
        return false;
    }
    if (((_owed & OWED_OPACITY) != 0 || isDirty(ASSEMBLER_OPACITY)) && !_ranges.empty()) {
        for (Range& range : _ranges) range.opacityOwed = true;
        // The owed opacity becomes per-range debts. The script bit stays set until updateOpacity
        // clears it.
        _owed = static_cast<uint8_t>((_owed & ~OWED_OPACITY) | OWED_RANGE_OPACITY);
    }
    return (_owed & OWED_RANGE_OPACITY) != 0;
}

void Assembler::settleOpacity() {
    bool owed = false;
    for (const Range& range : _ranges) owed = owed || range.opacityOwed;
    // The summary bit is kept while any range still owes its colours.
    if (!owed) _owed &= ~OWED_RANGE_OPACITY;
}

void Assembler::updateOpacity(size_t index, uint8_t opacity) {
    // (The colour bytes fit means a format is set and every vertex holds
    // them: the writes below stay inside the vertices of the array.) A
    // format without colours has none to owe.
    if (_fits && !_colorBytes && index < _ranges.size()) {
        // A fitting format without colour bytes has nothing to write, so the debt is cleared
        // rather than kept forever.
        _ranges[index].opacityOwed = false;
    }
    if (!_fits || !_colorBytes || _datas == nullptr) {
        return;
    }
    const Range* range = resolvedRange(index);
    if (range == nullptr || range->sourceVertices == nullptr) {
        return;
    }
    bool premultiplied = false;
    EffectBase* effect = getEffect(index);
    if (effect != nullptr && !effect->getPasses().empty()) {
        // Only the first pass's source blend decides. GL_ONE is taken to mean the colours are
        // stored premultiplied.
        premultiplied = effect->getPasses().at(0)->getState(Pass::BLEND_SRC) == GL_ONE;
    }
    const size_t vertices = range->sourceVBytes / _bytesPerVertex;
    uint8_t* bytes = range->sourceVertices;
    // Every vertex of the range's render data is written, not just its vertex window.
    for (size_t v = 0; v < vertices; ++v) {
        uint8_t* alpha = bytes + v * _bytesPerVertex + _alphaOffset;
        if (premultiplied) {
            const float scale = opacity / 255.0f;
            // Example: opacity 128 gives a scale of about 0.502, so a red byte of 200 becomes 100.
            alpha[-3] = static_cast<uint8_t>(alpha[-3] * scale);
            alpha[-2] = static_cast<uint8_t>(alpha[-2] * scale);
            alpha[-1] = static_cast<uint8_t>(alpha[-1] * scale);
        }
        *alpha = opacity;
    }
    _ranges[index].opacityOwed = false;
    // Clears the shared script bit once any range has written its colours.
    disableDirty(ASSEMBLER_OPACITY);
}

}  // namespace renderer
}  // namespace tarvo2d
