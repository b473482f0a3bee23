#include "editor-support/spine/engine/SlotMeshWalk.h"

#include "editor-support/middleware/ColorBytes.h"

#include <cstring>

using tarvo2d::middleware::saturatedColorByte;
using tarvo2d::middleware::SegmentWriter;

namespace spine {

namespace {

constexpr uint32_t kMaxSlotVertices = 65535;

// The engine render data of a region or mesh with a drawable texture, or null.
AttachmentVertices* drawableVertices(void* rendererObject) {
    if (!isAttachmentVertices(rendererObject)) {
        return nullptr;
    }
    auto* vertices = static_cast<AttachmentVertices*>(rendererObject);
    if (vertices->_texture == nullptr || vertices->_texture->getNativeTexture() == nullptr) {
        return nullptr;
    }
    return vertices;
}

// Puts the template's uvs into `count` vertices at `dst` (the rest of each
// vertex is written after).
void writeTemplate(uint8_t* dst, const Triangles& triangles, uint32_t count, bool twoColors, uint32_t stride) {
    if (twoColors) {
        auto* out = reinterpret_cast<TwoColorTexturedVertex*>(dst);
        for (uint32_t i = 0; i < count; ++i) {
            out[i] = TwoColorTexturedVertex();
            out[i].u = triangles.verts[i].u;
            out[i].v = triangles.verts[i].v;
        }
    } else {
        memcpy(dst, triangles.verts, count * stride);
    }
}

// Writes the colours (and the vertex effect) into `count` vertices at `dst`.
void fillColors(uint8_t* dst, uint32_t count, uint32_t stride, bool twoColors, const SlotColors& c,
                VertexEffect* effect) {
    if (effect == nullptr) {
        // One colour for the whole slot: converted once, then copied into each vertex.
        const uint8_t bytes[8] = {saturatedColorByte(c.lr), saturatedColorByte(c.lg), saturatedColorByte(c.lb),
                                  saturatedColorByte(c.la), saturatedColorByte(c.dr), saturatedColorByte(c.dg),
                                  saturatedColorByte(c.db), saturatedColorByte(c.da)};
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

}  // namespace

void walkSlotMeshes(Skeleton& skeleton, SkeletonClipping& clipper, SegmentWriter& writer,
                    const SlotMeshWalkOptions& options, SlotMeshSink& sink) {
    const bool twoColors = options.twoColors;
    const uint32_t stride = twoColors ? sizeof(TwoColorTexturedVertex) : sizeof(TexturedVertex);
    const size_t strideFloats = stride / sizeof(float);
    const Color& skeletonColor = skeleton.getColor();
    bool inRange = options.startSlotIndex == -1 && options.endSlotIndex == -1;

    Vector<Slot*>& drawOrder = skeleton.getDrawOrder();
    for (size_t slotIndex = 0; slotIndex < drawOrder.size(); ++slotIndex) {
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
        const Color* attachmentColor = nullptr;
        const RTTI& type = attachment->getRTTI();
        if (type.isExactly(RegionAttachment::rtti)) {
            auto* region = static_cast<RegionAttachment*>(attachment);
            AttachmentVertices* renderData = drawableVertices(region->getRendererObject());
            if (renderData == nullptr || renderData->_triangles->vertCount != 4 || region->getColor().a == 0) {
                clipper.endClipAtSlot(*slot);
                continue;
            }
            slotMesh.renderData = renderData;
            attachmentColor = &region->getColor();
            slotMesh.vertexCount = 4;
            // Both buffers first: when either moves on to a fresh GPU pair,
            // both restart at 0 and nothing written for this slot is lost.
            writer.reserve(slotMesh.vertexCount * stride, static_cast<uint32_t>(renderData->_triangles->indexCount) * 2);
            uint8_t* dst = writer.vertexTarget();
            writeTemplate(dst, *renderData->_triangles, slotMesh.vertexCount, twoColors, stride);
            region->writeWorldVertices(slot->getBone(), reinterpret_cast<float*>(dst), 0, strideFloats);
            sink.worldVertices(slotMesh, false, reinterpret_cast<const float*>(dst), strideFloats);
        } else if (type.isExactly(MeshAttachment::rtti)) {
            auto* mesh = static_cast<MeshAttachment*>(attachment);
            AttachmentVertices* renderData = drawableVertices(mesh->getRendererObject());
            if (renderData == nullptr || mesh->getColor().a == 0 ||
                static_cast<size_t>(renderData->_triangles->vertCount) * 2 != mesh->getWorldVerticesLength() ||
                static_cast<uint32_t>(renderData->_triangles->vertCount) > kMaxSlotVertices) {
                clipper.endClipAtSlot(*slot);
                continue;
            }
            slotMesh.renderData = renderData;
            attachmentColor = &mesh->getColor();
            slotMesh.vertexCount = static_cast<uint32_t>(renderData->_triangles->vertCount);
            writer.reserve(slotMesh.vertexCount * stride, static_cast<uint32_t>(renderData->_triangles->indexCount) * 2);
            uint8_t* dst = writer.vertexTarget();
            writeTemplate(dst, *renderData->_triangles, slotMesh.vertexCount, twoColors, stride);
            mesh->writeWorldVertices(*slot, 0, mesh->getWorldVerticesLength(), reinterpret_cast<float*>(dst), 0,
                                     strideFloats);
            sink.worldVertices(slotMesh, true, reinterpret_cast<const float*>(dst), strideFloats);
        } else if (type.isExactly(ClippingAttachment::rtti)) {
            clipper.startClip(*slot, static_cast<ClippingAttachment*>(attachment));
            continue;
        } else {
            clipper.endClipAtSlot(*slot);
            continue;
        }
        const Triangles& triangles = *slotMesh.renderData->_triangles;
        slotMesh.indexCount = static_cast<uint32_t>(triangles.indexCount);
        // A mesh of damaged data may have no triangles (and no index block).
        if (slotMesh.indexCount > 0) {
            memcpy(writer.indexTarget(), triangles.indices, slotMesh.indexCount * sizeof(uint16_t));
        }
        if (!slotColors(skeletonColor, *slot, *attachmentColor, options, slotMesh.colors)) {
            clipper.endClipAtSlot(*slot);
            continue;
        }

        if (clipper.isClipping()) {
            float* vertices = reinterpret_cast<float*>(writer.vertexTarget());
            clipper.clipTriangleList(vertices, writer.indexTarget(), slotMesh.indexCount, vertices + 2, strideFloats);
            Vector<unsigned short>& clippedTriangles = clipper.getClippedTriangles();
            if (clippedTriangles.size() == 0) {
                clipper.endClipAtSlot(*slot);
                continue;
            }
            Vector<float>& clippedVertices = clipper.getClippedVertices();
            Vector<float>& clippedUVs = clipper.getClippedUVs();
            slotMesh.vertexCount = static_cast<uint32_t>(clippedVertices.size() / 2);
            slotMesh.indexCount = static_cast<uint32_t>(clippedTriangles.size());
            writer.reserve(slotMesh.vertexCount * stride, slotMesh.indexCount * sizeof(uint16_t));
            uint8_t* dst = writer.vertexTarget();
            for (uint32_t i = 0; i < slotMesh.vertexCount; ++i) {
                float* f = reinterpret_cast<float*>(dst + static_cast<size_t>(i) * stride);
                f[0] = clippedVertices[i * 2];
                f[1] = clippedVertices[i * 2 + 1];
                f[2] = clippedUVs[i * 2];
                f[3] = clippedUVs[i * 2 + 1];
            }
            memcpy(writer.indexTarget(), clippedTriangles.buffer(), slotMesh.indexCount * sizeof(uint16_t));
        }
        fillColors(writer.vertexTarget(), slotMesh.vertexCount, stride, twoColors, slotMesh.colors, options.effect);

        sink.slotWritten(slotMesh);
        clipper.endClipAtSlot(*slot);
    }
    clipper.endClip();
}

}  // namespace spine
