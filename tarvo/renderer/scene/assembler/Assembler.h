// The default assembler: render data in script typed arrays (a render data
// list and a vertex format), drawn range by range. Each frame the model
// batcher asks it to refresh opacity and to copy a range's vertices into the
// batch buffer (positions moved to world space unless the model carries the
// matrix) and its indices, shifted to the batch's vertex offset.
//
// Every range from script is checked against the render data's byte
// lengths; a range that does not fit, or whose indices name vertices outside
// it, is skipped.
//
// The vertex format must hold what the writers write into each vertex by
// the element offsets: the opacity writer four colour bytes at a_color, the
// position writers floats at a_position (a float element at a whole-float
// offset in a vertex of whole floats). Which writers run depends on the
// kind (`misfit`); the answer is worked out when the format (or a flag that
// picks the writers) is set, and every writer reads it as one flag. A
// format that does not fit draws nothing and writes nothing. Whatever an
// assembler refuses to draw is logged once, until its format, render data
// or ranges change.
//
// Needs: RenderDataList, ModelBatcher. Threads: main thread only.
#pragma once

#include "renderer/gfx/VertexFormat.h"
#include "renderer/scene/RenderDataList.h"
#include "renderer/scene/assembler/AssemblerBase.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo2d {
namespace renderer {

class EffectBase;

class Assembler : public AssemblerBase {
public:
    struct Range {
        WalkField<EffectBase*> effect = nullptr;
        WalkField<int32_t> meshIndex = -1;
        int32_t verticesStart = 0;
        int32_t verticesCount = -1;
        int32_t indicesStart = 0;
        int32_t indicesCount = -1;
        // The render data's arrays as the assembler last resolved them (not
        // script's to set): kept beside the range so a frame's copy reads one
        // record instead of walking the render data list.
        uint8_t* sourceVertices = nullptr;
        const uint16_t* sourceIndices = nullptr;
        size_t sourceVBytes = 0;
        size_t sourceIBytes = 0;
        // Its colours must be written again (see opacityDue); native.
        bool opacityOwed = false;
    };

    Assembler() { _writes = OWED_OPACITY; }
    ~Assembler() override;

    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    // Drops every range (effects released).
    void reset() override;
    virtual void beforeFillBuffers(size_t) {}
    virtual void fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index);
    virtual void updateOpacity(size_t index, uint8_t opacity);

    void setRenderDataList(RenderDataList* list);
    void setVertexFormat(VertexFormat* format);
    void updateEffect(size_t index, EffectBase* effect);
    void updateMeshIndex(size_t index, int32_t meshIndex);
    void updateVerticesRange(size_t index, int32_t start, int32_t count);
    void updateIndicesRange(size_t index, int32_t start, int32_t count);
    void ignoreWorldMatrix();
    void ignoreOpacityFlag();
    // Whether the format holds every write of this assembler (false without
    // a format).
    bool formatFits() const { return _fits; }
    bool isIgnoreWorldMatrix() const { return _ignoreWorldMatrix; }
    bool isIgnoreOpacityFlag() const { return _ignoreOpacity; }

    // At the start of a commit: spreads an opacity the assembler owes (its
    // node's change taken, or the script's request bit 0x1) over its ranges;
    // whether a range owes its colours (never while opacity is ignored).
    // updateOpacity writes a range's colours and clears what it owes;
    // settleOpacity, after the commit, keeps whether a range still does.
    bool opacityDue() {
        if ((_owed & (OWED_OPACITY | OWED_RANGE_OPACITY)) == 0 && !isDirty(ASSEMBLER_OPACITY)) {
            return false;
        }
        return spreadOpacity();
    }
    bool rangeOwesOpacity(size_t index) const { return _ranges[index].opacityOwed; }
    void settleOpacity();

    size_t getRangeCount() const { return _ranges.size(); }
    EffectBase* getEffect(size_t index) const { return index < _ranges.size() ? _ranges[index].effect : nullptr; }
    const Range* getRange(size_t index) const { return index < _ranges.size() ? &_ranges[index] : nullptr; }

    // Ranges past this are refused (a script index must not allocate without bound).
    static constexpr size_t kMaxRanges = 65536;

protected:
    // The range grown to, or null (with a log line) past kMaxRanges.
    Range* rangeAt(size_t index);
    // The render data of a range, or null.
    RenderData* dataOf(size_t index) const;
    // The range with its render data's arrays resolved (again only after a
    // render data changed somewhere or the range's mesh did); null past the
    // ranges.
    const Range* resolvedRange(size_t index) {
        if (index >= _ranges.size()) {
            return nullptr;
        }
        if (_resolvedAt != RenderData::changeCount()) {
            resolveSources();
        }
        return &_ranges[index];
    }
    // Resolved vertex / index window of a range within its data; false when
    // it does not fit.
    static bool window(const Range& range, uint32_t bytesPerVertex, uint32_t* vStart, uint32_t* vCount,
                       uint32_t* iStart, uint32_t* iCount);
    // The default copy of range `index` laid out by `format`, positions moved
    // to world space when `toWorld`.
    void copyRange(NodeProxy* node, ModelBatcher* batcher, size_t index, VertexFormat* format, bool toWorld);
    // Why the format does not hold the writes of this kind, or null (a
    // format is set). The default writes the colour bytes unless opacity is
    // ignored and 2 or 3 position floats unless the world matrix is.
    virtual const char* misfit() const;
    const char* colourMisfit() const;
    // Works out `_fits` again (after the format or a flag it reads changed).
    void checkFit();
    // Logs the line (what is not drawn, and why) unless a refusal was logged
    // since the format, render data or ranges last changed.
    __attribute__((cold, noinline, format(printf, 2, 3))) void refuse(const char* format, ...);
    // refuse() for a format that does not fit (a format is set).
    void refuseFormat(size_t index) {
        refuse("Assembler: vertex format of %u bytes does not fit the writes (%s); range %zu skipped",
               _bytesPerVertex.get(), misfit(), index);
    }
    void refusalsChanged() { _refused = false; }

    // The WalkFields and the range list are kept by the render traversal's
    // kept children (WalkCopy.h).
    WalkField<RenderDataList*> _datas = nullptr;
    WalkList<Range> _ranges;
    WalkField<VertexFormat*> _vfmt = nullptr;
    WalkField<uint32_t> _bytesPerVertex = 0;
    WalkField<uint32_t> _posOffset = 0;  // in floats
    WalkField<uint32_t> _posCount = 0;
    bool _hasColor = false;
    uint32_t _alphaOffset = 0;  // in bytes
    // a_position can be written as _posCount floats; a_color holds the four
    // bytes the opacity writer writes.
    bool _positionFloats = false;
    bool _colorBytes = false;
    // A format is set and holds every write of this kind (misfit() null);
    // kept, since the kept quads are only taken from assemblers that fit.
    WalkField<bool> _fits = false;
    bool _ignoreWorldMatrix = false;
    bool _ignoreOpacity = false;

private:
    // opacityDue once something is asked for or owed.
    bool spreadOpacity();
    void resolveSources();
    void invalidateSources();
    // RenderData::changeCount() when the ranges' arrays were resolved; 0: stale.
    uint64_t _resolvedAt = 0;
    // A refusal was logged (see refuse).
    bool _refused = false;
};

}  // namespace renderer
}  // namespace tarvo2d
