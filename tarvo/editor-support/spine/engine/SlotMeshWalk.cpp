#include "editor-support/spine/engine/SlotMeshWalk.h"

#include "editor-support/middleware/ColorBytes.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using tarvo2d::middleware::saturatedColorByte;
using tarvo2d::middleware::SegmentWriter;

namespace spine {

namespace {

constexpr uint32_t kMaxSlotVertices = 65535;

// The engine render data of a region or mesh with a drawable texture, or
// null. Whether the renderer object is render data is looked up once and
// noted on the attachment until render data is destroyed.
AttachmentVertices* drawableVertices(const HasRendererObject& attachment) {
    void* rendererObject = attachment.getRendererObject();
    const uint64_t epoch = attachmentVerticesEpoch();
    if (!attachment.rendererObjectChecked(epoch)) {
        if (!isAttachmentVertices(rendererObject)) {
            return nullptr;
        }
        attachment.noteRendererObjectChecked(epoch);
    }
    auto* vertices = static_cast<AttachmentVertices*>(rendererObject);
    if (vertices->_texture == nullptr || vertices->_texture->getNativeTexture() == nullptr) {
        return nullptr;
    }
    return vertices;
}

// The slot's colour bytes: light, then dark.
struct ColorBytes {
    uint8_t bytes[8];
};

// The dark bytes only with two colours (one-colour vertices leave them out).
// Each byte is its channel as saturatedColorByte takes it: not above 0 (NaN
// included) gives 0, 255 and up give 255, the rest are truncated.
void colorBytes(const SlotColors& c, bool twoColors, ColorBytes& out) {
#if defined(__SSE2__)
    // All eight channels in two registers: the bounds first (the maximum
    // with 0 answers 0 for NaN), then truncated to integers 0-255 and
    // packed to bytes (the packs cannot saturate any more).
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(255);
    const __m128i light =
        _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_setr_ps(c.lr, c.lg, c.lb, c.la), zero), top));
    const __m128i dark =
        twoColors ? _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_setr_ps(c.dr, c.dg, c.db, c.da), zero), top))
                  : _mm_setzero_si128();
    const __m128i words = _mm_packs_epi32(light, dark);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out.bytes), _mm_packus_epi16(words, words));
#else
    out.bytes[0] = saturatedColorByte(c.lr);
    out.bytes[1] = saturatedColorByte(c.lg);
    out.bytes[2] = saturatedColorByte(c.lb);
    out.bytes[3] = saturatedColorByte(c.la);
    if (twoColors) {
        out.bytes[4] = saturatedColorByte(c.dr);
        out.bytes[5] = saturatedColorByte(c.dg);
        out.bytes[6] = saturatedColorByte(c.db);
        out.bytes[7] = saturatedColorByte(c.da);
    } else {
        memset(out.bytes + 4, 0, 4);
    }
#endif
}

// The colour bytes one vertex takes, held in a register while a loop writes.
template <bool TwoColors>
struct VertexColor {
    using Bits = typename std::conditional<TwoColors, uint64_t, uint32_t>::type;
    explicit VertexColor(const ColorBytes& color) { memcpy(&bits, color.bytes, sizeof bits); }
    void write(uint8_t* vertex) const { memcpy(vertex + 16, &bits, sizeof bits); }
    Bits bits;
};

// Writes `count` whole vertices at `dst`: the rigid local pairs `local` put
// through the bone, the template's uvs and, when `WithColor`, the colour
// bytes. Both coordinates are worked out in one register with the same
// products and sums in the same order as VertexAttachment::
// computeWorldVertices, so the positions are the same to the bit.
template <bool TwoColors, bool WithColor>
void writeRigidVertices(uint8_t* dst, const float* local, const float* uvs, uint32_t count, const Bone& bone,
                        const ColorBytes& color) {
    typedef float Lanes __attribute__((vector_size(16)));
    typedef float Pair __attribute__((vector_size(8)));
    constexpr uint32_t stride = TwoColors ? sizeof(TwoColorTexturedVertex) : sizeof(TexturedVertex);
    // Lanes: (vx, vx, vy, vy) × (a, c, b, d), then the high pair added to
    // the low one and the bone's world position after that.
    const Lanes matrix = {bone.getA(), bone.getC(), bone.getB(), bone.getD()};
    const Lanes origin = {bone.getWorldX(), bone.getWorldY(), 0, 0};
    const VertexColor<TwoColors> bits(color);
    for (const float* uv = uvs; uv != uvs + count * 2; uv += 2, dst += stride, local += 2) {
        Pair position;
        memcpy(&position, local, sizeof position);
        Pair texture;
        memcpy(&texture, uv, sizeof texture);
        const Lanes products = __builtin_shufflevector(position, position, 0, 0, 1, 1) * matrix;
        const Lanes world = (products + __builtin_shufflevector(products, products, 2, 3, 2, 3)) + origin;
        const Lanes vertex = __builtin_shufflevector(world, __builtin_shufflevector(texture, texture, 0, 1, 0, 1), 0,
                                                     1, 4, 5);
        memcpy(dst, &vertex, sizeof vertex);
        if (WithColor) {
            bits.write(dst);
        }
    }
}

// Writes the template's uvs and, when `WithColor`, the colour bytes into
// `count` vertices at `dst` whose positions are written.
template <bool TwoColors, bool WithColor>
void writeUVs(uint8_t* dst, const float* uvs, uint32_t count, const ColorBytes& color) {
    constexpr uint32_t stride = TwoColors ? sizeof(TwoColorTexturedVertex) : sizeof(TexturedVertex);
    const VertexColor<TwoColors> bits(color);
    for (const float* uv = uvs; uv != uvs + count * 2; uv += 2, dst += stride) {
        const float u = uv[0], v = uv[1];
        auto* f = reinterpret_cast<float*>(dst);
        f[2] = u;
        f[3] = v;
        if (WithColor) {
            bits.write(dst);
        }
    }
}

// The vertices of one region or mesh, unclipped, at the writer's target.
// Positions and uvs always; the colour bytes when `withColor` (else the
// clipper or the vertex effect writes the colours after).
struct VertexWrite {
    uint8_t* dst;
    const float* uvs;  // pairs
    uint32_t count;
    bool twoColors;
    bool withColor;
    const ColorBytes& color;

    void rigid(const float* local, const Bone& bone) const {
        if (twoColors) {
            withColor ? writeRigidVertices<true, true>(dst, local, uvs, count, bone, color)
                      : writeRigidVertices<true, false>(dst, local, uvs, count, bone, color);
        } else {
            withColor ? writeRigidVertices<false, true>(dst, local, uvs, count, bone, color)
                      : writeRigidVertices<false, false>(dst, local, uvs, count, bone, color);
        }
    }
    // After the positions were written.
    void uvsAndColor() const {
        if (twoColors) {
            withColor ? writeUVs<true, true>(dst, uvs, count, color) : writeUVs<true, false>(dst, uvs, count, color);
        } else {
            withColor ? writeUVs<false, true>(dst, uvs, count, color) : writeUVs<false, false>(dst, uvs, count, color);
        }
    }
};

// Writes the colours (and the vertex effect) into `count` vertices at `dst`.
void fillColors(uint8_t* dst, uint32_t count, uint32_t stride, bool twoColors, const SlotColors& c,
                VertexEffect* effect) {
    if (effect == nullptr) {
        // One colour for the whole slot: converted once, then copied into each vertex.
        ColorBytes converted;
        colorBytes(c, twoColors, converted);
        const uint8_t* bytes = converted.bytes;
        uint8_t* color = dst + 16;
        if (twoColors) {
            for (uint32_t i = 0; i < count; ++i, color += stride) {
                memcpy(color, bytes, 8);
            }
        } else {
            for (uint32_t i = 0; i < count; ++i, color += stride) {
                memcpy(color, bytes, 4);
            }
        }
        return;
    }
    // The effect starts every vertex from the slot's colours, in 0-1 units.
    const Color slotLight(c.lr / 255.f, c.lg / 255.f, c.lb / 255.f, c.la / 255.f);
    Color slotDark;
    if (twoColors) {
        slotDark.set(c.dr / 255.f, c.dg / 255.f, c.db / 255.f, c.da / 255.f);
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* vertex = dst + static_cast<size_t>(i) * stride;
        float* f = reinterpret_cast<float*>(vertex);
        uint8_t* color = vertex + 16;
        Color light = slotLight;
        Color dark = slotDark;
        float x = f[0], y = f[1], u = f[2], v = f[3];
        effect->transformVertex(x, y, u, v, light, dark);
        f[0] = x;
        f[1] = y;
        f[2] = u;
        f[3] = v;
        color[0] = saturatedColorByte(light.r * 255);
        color[1] = saturatedColorByte(light.g * 255);
        color[2] = saturatedColorByte(light.b * 255);
        color[3] = saturatedColorByte(light.a * 255);
        if (twoColors) {
            color[4] = saturatedColorByte(dark.r * 255);
            color[5] = saturatedColorByte(dark.g * 255);
            color[6] = saturatedColorByte(dark.b * 255);
            color[7] = saturatedColorByte(dark.a * 255);
        }
    }
}

// The slot's colours in 0-255 units; false when it is fully transparent.
bool slotColors(const Color& skeletonColor, Slot& slot, const Color& attachmentColor,
                const SlotMeshWalkOptions& options, SlotColors& colors) {
    const float alpha = skeletonColor.a * slot.getColor().a * attachmentColor.a * options.nodeA * 255;
    if (alpha == 0) {
        return false;
    }
    const float multiplier = options.premultipliedAlpha ? alpha : 255;
    const float red = options.nodeR * skeletonColor.r * attachmentColor.r * multiplier;
    const float green = options.nodeG * skeletonColor.g * attachmentColor.g * multiplier;
    const float blue = options.nodeB * skeletonColor.b * attachmentColor.b * multiplier;
    colors.lr = slot.getColor().r * red;
    colors.lg = slot.getColor().g * green;
    colors.lb = slot.getColor().b * blue;
    colors.la = alpha;
    if (slot.hasDarkColor()) {
        colors.dr = slot.getDarkColor().r * red;
        colors.dg = slot.getDarkColor().g * green;
        colors.db = slot.getDarkColor().b * blue;
    } else {
        colors.dr = colors.dg = colors.db = 0;
    }
    colors.da = options.premultipliedAlpha ? 255 : 0;
    return true;
}

// Asks the memory for what the slots just ahead of `slotIndex` will read:
// the slot two ahead, and the bone, data and attachment of the next one
// (whose slot was asked for one turn before). The slots, bones and
// attachments of a skeleton lie scattered; fetched early they arrive while
// this slot's vertices are written. A prefetch reads nothing the walk uses
// and cannot fault.
void prefetchAhead(Vector<Slot*>& drawOrder, size_t slotIndex) {
    constexpr size_t kLine = 64;
    if (slotIndex + 2 < drawOrder.size()) {
        const auto* ahead = reinterpret_cast<const char*>(drawOrder[slotIndex + 2]);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + kLine);
    }
    if (slotIndex + 1 < drawOrder.size() && drawOrder[slotIndex + 1] != nullptr) {
        Slot& next = *drawOrder[slotIndex + 1];
        __builtin_prefetch(&next.getBone());
        __builtin_prefetch(&next.getData());
        if (const auto* attachment = reinterpret_cast<const char*>(next.getAttachment())) {
            for (size_t line = 0; line < 4; ++line) {
                __builtin_prefetch(attachment + line * kLine);
            }
        }
    }
}

// What one walk holds for every slot it writes.
struct WalkFrame {
    Skeleton& skeleton;
    SkeletonClipping& clipper;
    SegmentWriter& writer;
    const SlotMeshWalkOptions& options;
    SlotMeshSink& sink;
    bool twoColors;
    uint32_t stride;
    size_t strideFloats;
};

// What a drawable slot's vertices are made from: its bone, its attachment
// (a region or a mesh) and colour, its render data's uvs and indices.
struct SlotSource {
    Bone& bone;
    RegionAttachment* region;
    MeshAttachment* mesh;
    const Color& attachmentColor;
    const float* uvs;
    const uint16_t* indices;
};

// Writes a slot found drawable (with `slotMesh`'s render data, texture,
// blend mode and counts set): its vertices at the writer's target, clipped
// when a clip is open, then hands it to the sink. Inline in both walks, so
// the source stays in registers.
__attribute__((always_inline)) inline void writeSlot(const WalkFrame& frame, SlotMesh& slotMesh,
                                                     const SlotSource& source) {
    Slot& slot = *slotMesh.slot;
    Bone& bone = source.bone;
    RegionAttachment* region = source.region;
    MeshAttachment* mesh = source.mesh;
    const float* uvs = source.uvs;
    const uint16_t* indices = source.indices;
    SkeletonClipping& clipper = frame.clipper;
    SegmentWriter& writer = frame.writer;
    const SlotMeshWalkOptions& options = frame.options;
    const uint32_t stride = frame.stride;
    const size_t strideFloats = frame.strideFloats;
    const bool twoColors = frame.twoColors;
    // A fully transparent slot is still written (and shown to the debug
    // hook), but not handed on.
    const bool visible =
        slotColors(frame.skeleton.getColor(), slot, source.attachmentColor, options, slotMesh.colors);
    const bool clipping = clipper.isClipping();
    ColorBytes color;
    colorBytes(slotMesh.colors, twoColors, color);

    // Both buffers first: when either moves on to a fresh GPU pair,
    // both restart at 0 and nothing written for this slot is lost.
    writer.reserve(slotMesh.vertexCount * stride, slotMesh.indexCount * 2);
    uint8_t* dst = writer.vertexTarget();
    // Clipped slots and vertex effects take positions and uvs from the
    // buffer and write the colours themselves.
    const VertexWrite write{dst, uvs, slotMesh.vertexCount, twoColors, !clipping && options.effect == nullptr, color};
    if (region != nullptr) {
        region->writeWorldVertices(bone, reinterpret_cast<float*>(dst), 0, strideFloats);
        write.uvsAndColor();
    } else if (const float* local = mesh->rigidVertices(slot)) {
        write.rigid(local, bone);
    } else {
        mesh->writeWorldVertices(slot, 0, mesh->getWorldVerticesLength(), reinterpret_cast<float*>(dst), 0,
                                 strideFloats);
        write.uvsAndColor();
    }
    if (frame.sink.wantsWorldVertices) {
        frame.sink.worldVertices(slotMesh, mesh != nullptr, reinterpret_cast<const float*>(dst), strideFloats);
    }
    if (!visible) {
        clipper.endClipAtSlot(slot);
        return;
    }

    if (clipping) {
        // A mesh of damaged data may have no triangles (and no index block).
        if (slotMesh.indexCount > 0) {
            memcpy(writer.indexTarget(), indices, slotMesh.indexCount * sizeof(uint16_t));
        }
        float* vertices = reinterpret_cast<float*>(writer.vertexTarget());
        clipper.clipTriangleList(vertices, writer.indexTarget(), slotMesh.indexCount, vertices + 2, strideFloats);
        Vector<unsigned short>& clippedTriangles = clipper.getClippedTriangles();
        if (clippedTriangles.size() == 0) {
            clipper.endClipAtSlot(slot);
            return;
        }
        Vector<float>& clippedVertices = clipper.getClippedVertices();
        Vector<float>& clippedUVs = clipper.getClippedUVs();
        slotMesh.vertexCount = static_cast<uint32_t>(clippedVertices.size() / 2);
        slotMesh.indexCount = static_cast<uint32_t>(clippedTriangles.size());
        writer.reserve(slotMesh.vertexCount * stride, slotMesh.indexCount * sizeof(uint16_t));
        dst = writer.vertexTarget();
        for (uint32_t i = 0; i < slotMesh.vertexCount; ++i) {
            float* f = reinterpret_cast<float*>(dst + static_cast<size_t>(i) * stride);
            f[0] = clippedVertices[i * 2];
            f[1] = clippedVertices[i * 2 + 1];
            f[2] = clippedUVs[i * 2];
            f[3] = clippedUVs[i * 2 + 1];
        }
        memcpy(writer.indexTarget(), clippedTriangles.buffer(), slotMesh.indexCount * sizeof(uint16_t));
        fillColors(dst, slotMesh.vertexCount, stride, twoColors, slotMesh.colors, options.effect);
    } else {
        slotMesh.indices = indices;
        if (options.effect != nullptr) {
            fillColors(dst, slotMesh.vertexCount, stride, twoColors, slotMesh.colors, options.effect);
        }
    }

    frame.sink.slotWritten(slotMesh);
    clipper.endClipAtSlot(slot);
}

// The walk slot by slot from draw order place `first` on, with the range
// bound already `inRange` there.
void walkFrom(const WalkFrame& frame, size_t first, bool inRange) {
    SkeletonClipping& clipper = frame.clipper;
    const SlotMeshWalkOptions& options = frame.options;
    Vector<Slot*>& drawOrder = frame.skeleton.getDrawOrder();
    for (size_t slotIndex = first; slotIndex < drawOrder.size(); ++slotIndex) {
        prefetchAhead(drawOrder, slotIndex);
        Slot* slot = drawOrder[slotIndex];
        if (slot == nullptr || !slot->getBone().isActive()) {
            continue;
        }
        const int dataIndex = slot->getData().getIndex();
        if (options.startSlotIndex >= 0 && options.startSlotIndex == dataIndex) {
            inRange = true;
        }
        if (!inRange) {
            clipper.endClipAtSlot(*slot);
            continue;
        }
        if (options.endSlotIndex >= 0 && options.endSlotIndex == dataIndex) {
            inRange = false;
        }
        Attachment* attachment = slot->getAttachment();
        if (attachment == nullptr || slot->getColor().a == 0) {
            clipper.endClipAtSlot(*slot);
            continue;
        }

        SlotMesh slotMesh;
        slotMesh.slot = slot;
        const RTTI& type = attachment->getRTTI();
        RegionAttachment* region = nullptr;
        MeshAttachment* mesh = nullptr;
        const Color* attachmentColor = nullptr;
        if (type.isExactly(RegionAttachment::rtti)) {
            region = static_cast<RegionAttachment*>(attachment);
            slotMesh.renderData = drawableVertices(*region);
            if (slotMesh.renderData == nullptr || slotMesh.renderData->_triangles->vertCount != 4 ||
                region->getColor().a == 0) {
                clipper.endClipAtSlot(*slot);
                continue;
            }
            attachmentColor = &region->getColor();
        } else if (type.isExactly(MeshAttachment::rtti)) {
            mesh = static_cast<MeshAttachment*>(attachment);
            slotMesh.renderData = drawableVertices(*mesh);
            if (slotMesh.renderData == nullptr || mesh->getColor().a == 0 ||
                static_cast<size_t>(slotMesh.renderData->_triangles->vertCount) * 2 != mesh->getWorldVerticesLength() ||
                static_cast<uint32_t>(slotMesh.renderData->_triangles->vertCount) > kMaxSlotVertices) {
                clipper.endClipAtSlot(*slot);
                continue;
            }
            attachmentColor = &mesh->getColor();
        } else if (type.isExactly(ClippingAttachment::rtti)) {
            clipper.startClip(*slot, static_cast<ClippingAttachment*>(attachment));
            continue;
        } else {
            clipper.endClipAtSlot(*slot);
            continue;
        }
        const Triangles& triangles = *slotMesh.renderData->_triangles;
        slotMesh.vertexCount = static_cast<uint32_t>(triangles.vertCount);
        slotMesh.indexCount = static_cast<uint32_t>(triangles.indexCount);
        slotMesh.texture = slotMesh.renderData->_texture;
        slotMesh.blendMode = static_cast<int>(slot->getData().getBlendMode());
        writeSlot(frame, slotMesh,
                  {slot->getBone(), region, mesh, *attachmentColor, slotMesh.renderData->uvs(), triangles.indices});
    }
}

}  // namespace

// Builds and streams through a skeleton's slot list.
class SlotDrawListWalk {
public:
    using Entry = SlotDrawList::Entry;
    static_assert(sizeof(Entry) == 64, "an entry is one cache line");

    // Whether `list` holds what `skeleton` draws now, as far as the
    // skeleton-wide marks tell (each slot is checked as it is reached).
    static bool current(const SlotDrawList& list, const Skeleton& skeleton, size_t slots) {
        return list._skeleton == &skeleton && list._drawVersion == skeleton.getDrawVersion() &&
               list._verticesEpoch == attachmentVerticesEpoch() &&
               list._rendererObjects == HasRendererObject::changes() &&
               list._blendModes == SlotData::blendModeChanges() && list._entries.size() == slots;
    }

    // Notes per slot of the draw order what it shows and what of that does
    // not change while the marks stand still.
    static void build(SlotDrawList& list, Skeleton& skeleton) {
        list._entries.clear();
        list._clipping = false;
        Vector<Slot*>& drawOrder = skeleton.getDrawOrder();
        list._entries.reserve(drawOrder.size());
        for (size_t i = 0; i < drawOrder.size(); ++i) {
            Slot* slot = drawOrder[i];
            Entry entry{slot, slot != nullptr ? &slot->getBone() : nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        0, 0, 0, false};
            Attachment* attachment = slot != nullptr ? slot->getAttachment() : nullptr;
            entry.attachment = attachment;
            AttachmentVertices* renderData = nullptr;
            const RTTI* type = attachment != nullptr ? &attachment->getRTTI() : nullptr;
            if (type == nullptr) {
                // Nothing shown.
            } else if (type->isExactly(RegionAttachment::rtti)) {
                renderData = renderDataOf(*static_cast<RegionAttachment*>(attachment));
                if (renderData != nullptr && renderData->_triangles->vertCount != 4) {
                    renderData = nullptr;
                }
            } else if (type->isExactly(MeshAttachment::rtti)) {
                renderData = renderDataOf(*static_cast<MeshAttachment*>(attachment));
                entry.mesh = true;
                if (renderData != nullptr &&
                    static_cast<uint32_t>(renderData->_triangles->vertCount) > kMaxSlotVertices) {
                    renderData = nullptr;
                }
            } else if (type->isExactly(ClippingAttachment::rtti)) {
                list._clipping = true;
            }
            if (renderData != nullptr) {
                const Triangles& triangles = *renderData->_triangles;
                entry.texture = renderData->_texture;
                entry.uvs = renderData->uvs();
                entry.indices = triangles.indices;
                entry.vertexCount = static_cast<uint16_t>(triangles.vertCount);
                entry.indexCount = static_cast<uint32_t>(triangles.indexCount);
                entry.blendMode = static_cast<int8_t>(slot->getData().getBlendMode());
                entry.renderData = renderData;
            }
            list._entries.push_back(entry);
        }
        list._skeleton = &skeleton;
        list._drawVersion = skeleton.getDrawVersion();
        list._verticesEpoch = attachmentVerticesEpoch();
        list._rendererObjects = HasRendererObject::changes();
        list._blendModes = SlotData::blendModeChanges();
    }

    // Writes the slots the list holds, in order. Answers the draw order
    // place of the first slot that no longer matches its entry (the list is
    // then dropped), or the draw order's size.
    static size_t stream(SlotDrawList& list, const WalkFrame& frame) {
        Vector<Slot*>& drawOrder = frame.skeleton.getDrawOrder();
        const Entry* entries = list._entries.data();
        const size_t count = list._entries.size();
        for (size_t i = 0; i < count; ++i) {
            const Entry& entry = entries[i];
            if (i + 1 < count) {
                prefetchEntry(entries[i + 1]);
            }
            Slot* slot = drawOrder[i];
            if (slot != entry.slot) {
                list.clear();
                return i;
            }
            if (entry.texture == nullptr) {
                continue;
            }
            if (!entry.bone->isActive() || slot->getColor().a == 0 || entry.texture->getNativeTexture() == nullptr) {
                continue;
            }
            RegionAttachment* region = nullptr;
            MeshAttachment* mesh = nullptr;
            const Color* attachmentColor;
            if (entry.mesh) {
                mesh = static_cast<MeshAttachment*>(entry.attachment);
                attachmentColor = &mesh->getColor();
                if (static_cast<size_t>(entry.vertexCount) * 2 != mesh->getWorldVerticesLength()) {
                    continue;
                }
            } else {
                region = static_cast<RegionAttachment*>(entry.attachment);
                attachmentColor = &region->getColor();
            }
            if (attachmentColor->a == 0) {
                continue;
            }
            SlotMesh slotMesh;
            slotMesh.slot = slot;
            slotMesh.renderData = entry.renderData;
            slotMesh.texture = entry.texture;
            slotMesh.blendMode = entry.blendMode;
            slotMesh.vertexCount = entry.vertexCount;
            slotMesh.indexCount = entry.indexCount;
            writeSlot(frame, slotMesh, {*entry.bone, region, mesh, *attachmentColor, entry.uvs, entry.indices});
        }
        return count;
    }

    // Streams through `list` when the walk may (the whole skeleton, no
    // vertex effect, no clip), built again first when it is not current.
    // Answers the draw order place the walk slot by slot goes on from.
    static size_t walk(SlotDrawList& list, const WalkFrame& frame, bool wholeSkeleton) {
        list._streamed = false;
        if (!wholeSkeleton || frame.options.effect != nullptr || frame.clipper.isClipping()) {
            return 0;
        }
        if (!current(list, frame.skeleton, frame.skeleton.getDrawOrder().size())) {
            build(list, frame.skeleton);
        }
        if (list._clipping) {
            return 0;
        }
        list._streamed = true;
        return stream(list, frame);
    }

private:
    // The render data of a region or mesh, or null.
    static AttachmentVertices* renderDataOf(const HasRendererObject& attachment) {
        void* rendererObject = attachment.getRendererObject();
        return isAttachmentVertices(rendererObject) ? static_cast<AttachmentVertices*>(rendererObject) : nullptr;
    }

    // Asks the memory for what the next entry's slot will read: the slot's
    // colour and attachment, the attachment, its uvs and indices.
    static void prefetchEntry(const Entry& next) {
        if (next.texture == nullptr) {
            return;
        }
        constexpr size_t kLine = 64;
        const auto* slot = reinterpret_cast<const char*>(next.slot);
        __builtin_prefetch(slot);
        __builtin_prefetch(slot + kLine);
        const auto* attachment = reinterpret_cast<const char*>(next.attachment);
        for (size_t line = 0; line < 4; ++line) {
            __builtin_prefetch(attachment + line * kLine);
        }
        __builtin_prefetch(next.uvs);
        __builtin_prefetch(next.indices);
    }
};

void walkSlotMeshes(Skeleton& skeleton, SkeletonClipping& clipper, SegmentWriter& writer,
                    const SlotMeshWalkOptions& options, SlotMeshSink& sink) {
    const bool twoColors = options.twoColors;
    const uint32_t stride = twoColors ? sizeof(TwoColorTexturedVertex) : sizeof(TexturedVertex);
    const WalkFrame frame{skeleton, clipper, writer, options, sink, twoColors, stride, stride / sizeof(float)};
    const bool wholeSkeleton = options.startSlotIndex == -1 && options.endSlotIndex == -1;
    size_t first = 0;
    if (options.drawList != nullptr) {
        first = SlotDrawListWalk::walk(*options.drawList, frame, wholeSkeleton);
    }
    walkFrom(frame, first, wholeSkeleton);
    clipper.endClip();
}

}  // namespace spine
