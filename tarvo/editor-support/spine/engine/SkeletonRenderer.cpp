#include "editor-support/spine/engine/SkeletonRenderer.h"

#include "base/LiveSet.h"
#include "base/Log.h"
#include "editor-support/middleware/ColorBytes.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/TypedArrayPool.h"
#include "editor-support/spine/engine/AttachUtil.h"
#include "editor-support/spine/SkeletonBinary.h"
#include "editor-support/spine/engine/SkeletonDataMgr.h"
#include "editor-support/spine/SkeletonJson.h"
#include "renderer/core/Effect.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using tarvo2d::middleware::saturatedColorByte;

namespace spine {

using tarvo2d::Mat4;
using tarvo2d::middleware::IOBuffer;
using tarvo2d::middleware::IOTypedArray;
using tarvo2d::middleware::MeshBuffer;
using tarvo2d::middleware::MiddlewareManager;
using tarvo2d::renderer::CustomAssembler;
using tarvo2d::renderer::EffectVariant;
using tarvo2d::renderer::NodeProxy;

namespace {

constexpr int kGLOne = 1;
constexpr int kGLSrcAlpha = 0x0302;
constexpr int kGLOneMinusSrcAlpha = 0x0303;
constexpr int kGLDstColor = 0x0306;
constexpr int kGLOneMinusSrcColor = 0x0301;
constexpr uint32_t kMaxSlotVertices = 65535;

Tarvo2dTextureLoader* rendererTextureLoader() {
    static Tarvo2dTextureLoader* s_loader = new Tarvo2dTextureLoader();
    return s_loader;
}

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

struct Colors {
    float lr, lg, lb, la;  // 0-255
    float dr, dg, db, da;
};

// Writes the colours (and the vertex effect) into `count` vertices at `dst`.
void fillColors(uint8_t* dst, uint32_t count, uint32_t stride, bool tint, const Colors& c, VertexEffect* effect) {
    if (effect == nullptr) {
        // One colour for the whole slot: converted once, then copied into each vertex.
        const uint8_t bytes[8] = {saturatedColorByte(c.lr), saturatedColorByte(c.lg), saturatedColorByte(c.lb), saturatedColorByte(c.la),
                                  saturatedColorByte(c.dr), saturatedColorByte(c.dg), saturatedColorByte(c.db), saturatedColorByte(c.da)};
        uint8_t* color = dst + 16;
        if (tint) {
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
    if (tint) {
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
        if (tint) {
            color[4] = saturatedColorByte(dark.r * 255);
            color[5] = saturatedColorByte(dark.g * 255);
            color[6] = saturatedColorByte(dark.b * 255);
            color[7] = saturatedColorByte(dark.a * 255);
        }
    }
}

}  // namespace

// ---- creation ---------------------------------------------------------------

SkeletonRenderer* SkeletonRenderer::create() {
    auto* renderer = new SkeletonRenderer();
    renderer->autorelease();
    return renderer;
}

SkeletonRenderer* SkeletonRenderer::createWithSkeleton(Skeleton* skeleton, bool ownsSkeleton, bool ownsSkeletonData) {
    auto* renderer = new SkeletonRenderer(skeleton, ownsSkeleton, ownsSkeletonData, false);
    renderer->autorelease();
    return renderer;
}

SkeletonRenderer* SkeletonRenderer::createWithData(SkeletonData* skeletonData, bool ownsSkeletonData) {
    auto* renderer = new SkeletonRenderer(skeletonData, ownsSkeletonData);
    renderer->autorelease();
    return renderer;
}

SkeletonRenderer* SkeletonRenderer::createWithFile(const std::string& skeletonDataFile, Atlas* atlas, float scale) {
    auto* renderer = new SkeletonRenderer(skeletonDataFile, atlas, scale);
    renderer->autorelease();
    return renderer;
}

SkeletonRenderer* SkeletonRenderer::createWithFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                                   float scale) {
    auto* renderer = new SkeletonRenderer(skeletonDataFile, atlasFile, scale);
    renderer->autorelease();
    return renderer;
}

namespace {
// Each live renderer that made its skeleton (main thread only).
tarvo2d::LiveSet<SkeletonRenderer>& skeletonMakers() {
    static tarvo2d::LiveSet<SkeletonRenderer> makers;
    return makers;
}
// The live renderer that made `skeleton`, or null.
SkeletonRenderer* skeletonMaker(const Skeleton* skeleton) {
    SkeletonRenderer* maker = nullptr;
    if (skeleton != nullptr) {
        skeletonMakers().forEach([&maker, skeleton](SkeletonRenderer* renderer) {
            if (renderer->getSkeleton() == skeleton) {
                maker = renderer;
            }
        });
    }
    return maker;
}
}  // namespace

SkeletonRenderer::SkeletonRenderer() = default;

SkeletonRenderer::SkeletonRenderer(Skeleton* skeleton, bool ownsSkeleton, bool ownsSkeletonData, bool ownsAtlas) {
    initWithSkeleton(skeleton, ownsSkeleton, ownsSkeletonData, ownsAtlas);
}

SkeletonRenderer::SkeletonRenderer(SkeletonData* skeletonData, bool ownsSkeletonData) {
    initWithSkeletonData(skeletonData, ownsSkeletonData);
}

SkeletonRenderer::SkeletonRenderer(const std::string& skeletonDataFile, Atlas* atlas, float scale) {
    initWithJsonFile(skeletonDataFile, atlas, scale);
}

SkeletonRenderer::SkeletonRenderer(const std::string& skeletonDataFile, const std::string& atlasFile, float scale) {
    initWithJsonFile(skeletonDataFile, atlasFile, scale);
}

SkeletonRenderer::~SkeletonRenderer() {
    stopSchedule();
    if (_effectDelegate != nullptr) {
        _effectDelegate->release();
        _effectDelegate = nullptr;
    }
    if (_ownsSkeletonData && _skeleton != nullptr) {
        delete _skeleton->getData();
    }
    skeletonMakers().remove(this);
    if (_ownsSkeleton) {
        delete _skeleton;
    }
    _skeleton = nullptr;
    if (_ownsAtlas) {
        delete _atlas;
    }
    _atlas = nullptr;
    delete _attachmentLoader;
    _attachmentLoader = nullptr;
    if (!_uuid.empty() && _retainedData != nullptr) {
        SkeletonDataMgr::getInstance()->releaseSkeletonData(_uuid, _retainedData);
        _retainedData = nullptr;
    }
    delete _clipper;
    _clipper = nullptr;
    delete _debugBuffer;
    _debugBuffer = nullptr;
    if (_attachUtil != nullptr) {
        _attachUtil->release();
        _attachUtil = nullptr;
    }
    if (_nodeProxy != nullptr) {
        _nodeProxy->release();
        _nodeProxy = nullptr;
    }
    if (_effect != nullptr) {
        _effect->release();
        _effect = nullptr;
    }
    // Last: the maker's skeleton and data were in use until here.
    if (_skeletonMaker != nullptr) {
        SkeletonRenderer* maker = _skeletonMaker;
        _skeletonMaker = nullptr;
        maker->release();
    }
}

// ---- initialisation -----------------------------------------------------------

bool SkeletonRenderer::buildSkeleton(SkeletonData* skeletonData, bool ownsSkeletonData) {
    if (skeletonData == nullptr) {
        return false;
    }
    _skeleton = new Skeleton(skeletonData);
    skeletonMakers().add(this);
    _ownsSkeletonData = ownsSkeletonData;
    return true;
}

bool SkeletonRenderer::initWithSkeleton(Skeleton* skeleton, bool ownsSkeleton, bool ownsSkeletonData,
                                        bool ownsAtlas) {
    if (_skeleton != nullptr) {
        tarvo2d::log("Spine: the renderer already has a skeleton");
        return false;
    }
    SkeletonRenderer* maker = skeletonMaker(skeleton);
    if (maker != nullptr) {
        if (ownsSkeleton || ownsSkeletonData || ownsAtlas) {
            tarvo2d::log("Spine: the skeleton belongs to another renderer");
            return false;
        }
        maker->retain();
        _skeletonMaker = maker;
    }
    _skeleton = skeleton;
    _ownsSkeleton = ownsSkeleton;
    _ownsSkeletonData = ownsSkeletonData;
    _ownsAtlas = ownsAtlas;
    initialize();
    return _skeleton != nullptr;
}

bool SkeletonRenderer::initWithSkeletonData(SkeletonData* skeletonData, bool ownsSkeletonData) {
    if (_skeleton != nullptr) {
        tarvo2d::log("Spine: the renderer already has a skeleton");
        return false;
    }
    _ownsSkeleton = true;
    buildSkeleton(skeletonData, ownsSkeletonData);
    initialize();
    return _skeleton != nullptr;
}

bool SkeletonRenderer::initFromFile(const std::string& skeletonDataFile, Atlas* atlas, bool ownsAtlas, float scale,
                                    bool binary) {
    if (_skeleton != nullptr || _atlas != nullptr) {
        tarvo2d::log("Spine: the renderer already has a skeleton");
        if (ownsAtlas) {
            delete atlas;
        }
        return false;
    }
    _atlas = atlas;
    _ownsAtlas = ownsAtlas;
    _attachmentLoader = new Tarvo2dAtlasAttachmentLoader(_atlas);
    SkeletonData* data = nullptr;
    if (binary) {
        SkeletonBinary reader(_attachmentLoader);
        reader.setScale(scale);
        data = reader.readSkeletonDataFile(skeletonDataFile.c_str());
        if (data == nullptr) {
            tarvo2d::log("Spine: %s", reader.getError().buffer() != nullptr ? reader.getError().buffer() : "");
        }
    } else {
        SkeletonJson reader(_attachmentLoader);
        reader.setScale(scale);
        data = reader.readSkeletonDataFile(skeletonDataFile.c_str());
        if (data == nullptr) {
            tarvo2d::log("Spine: %s", reader.getError().buffer() != nullptr ? reader.getError().buffer() : "");
        }
    }
    _ownsSkeleton = true;
    buildSkeleton(data, true);
    initialize();
    return _skeleton != nullptr;
}

bool SkeletonRenderer::initFromAtlasFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                         float scale, bool binary) {
    if (_skeleton != nullptr || _atlas != nullptr) {
        tarvo2d::log("Spine: the renderer already has a skeleton");
        return false;
    }
    return initFromFile(skeletonDataFile, new Atlas(atlasFile.c_str(), rendererTextureLoader(), true), true, scale,
                        binary);
}

bool SkeletonRenderer::initWithJsonFile(const std::string& skeletonDataFile, Atlas* atlas, float scale) {
    return initFromFile(skeletonDataFile, atlas, false, scale, false);
}

bool SkeletonRenderer::initWithJsonFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                        float scale) {
    return initFromAtlasFile(skeletonDataFile, atlasFile, scale, false);
}

bool SkeletonRenderer::initWithBinaryFile(const std::string& skeletonDataFile, Atlas* atlas, float scale) {
    return initFromFile(skeletonDataFile, atlas, false, scale, true);
}

bool SkeletonRenderer::initWithBinaryFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                          float scale) {
    return initFromAtlasFile(skeletonDataFile, atlasFile, scale, true);
}

bool SkeletonRenderer::initWithUUID(const std::string& uuid) {
    if (_skeleton != nullptr || !_uuid.empty()) {
        tarvo2d::log("Spine: the renderer already has a skeleton");
        return false;
    }
    _ownsSkeleton = true;
    _uuid = uuid;
    _retainedData = SkeletonDataMgr::getInstance()->retainSkeletonData(uuid);
    if (_retainedData == nullptr) {
        tarvo2d::log("Spine: no skeleton data registered for uuid %s", uuid.c_str());
    }
    buildSkeleton(_retainedData, false);
    initialize();
    return _skeleton != nullptr;
}

void SkeletonRenderer::initialize() {
    if (_clipper == nullptr) {
        _clipper = new SkeletonClipping();
    }
    if (_skeleton == nullptr) {
        // Nothing to draw: the renderer stays out of the frame.
        return;
    }
    _skeleton->setToSetupPose();
    _skeleton->updateWorldTransform();
    beginSchedule();
}

// ---- scheduling and binding ---------------------------------------------------

void SkeletonRenderer::beginSchedule() { MiddlewareManager::getInstance()->addMiddleware(this); }

void SkeletonRenderer::stopSchedule() {
    MiddlewareManager::getInstance()->removeMiddleware(this);
    if (_debugBuffer != nullptr) {
        _debugBuffer->reset();
        if (_debugBuffer->getBuffer() != nullptr) {
            memset(_debugBuffer->getBuffer(), 0, _debugBuffer->getCapacity());
        }
    }
}

void SkeletonRenderer::bindNodeProxy(NodeProxy* node) {
    tarvo2d::assignRetained(_nodeProxy, node);
}

void SkeletonRenderer::setEffect(EffectVariant* effect) {
    tarvo2d::assignRetained(_effect, effect);
}

void SkeletonRenderer::setAttachUtil(AttachUtilBase* attachUtil) {
    tarvo2d::assignRetained(_attachUtil, attachUtil);
}

void SkeletonRenderer::setVertexEffectDelegate(VertexEffectDelegate* effectDelegate) {
    tarvo2d::assignRetained(_effectDelegate, effectDelegate);
}

uint32_t SkeletonRenderer::getRenderOrder() const {
    if (_nodeProxy == nullptr) {
        return 0;
    }
    const int32_t order = _nodeProxy->getRenderOrder();
    return order > 0 ? static_cast<uint32_t>(order) : 0;
}

// ---- pose and content ---------------------------------------------------------

void SkeletonRenderer::update(float) {}

void SkeletonRenderer::updateWorldTransform() {
    if (_skeleton != nullptr) _skeleton->updateWorldTransform();
}

void SkeletonRenderer::setToSetupPose() {
    if (_skeleton != nullptr) _skeleton->setToSetupPose();
}

void SkeletonRenderer::setBonesToSetupPose() {
    if (_skeleton != nullptr) _skeleton->setBonesToSetupPose();
}

void SkeletonRenderer::setSlotsToSetupPose() {
    if (_skeleton != nullptr) _skeleton->setSlotsToSetupPose();
}

Bone* SkeletonRenderer::findBone(const std::string& boneName) const {
    return _skeleton != nullptr ? _skeleton->findBone(boneName.c_str()) : nullptr;
}

Slot* SkeletonRenderer::findSlot(const std::string& slotName) const {
    return _skeleton != nullptr ? _skeleton->findSlot(slotName.c_str()) : nullptr;
}

void SkeletonRenderer::setSkin(const std::string& skinName) {
    if (_skeleton == nullptr) {
        return;
    }
    if (skinName.empty()) {
        _skeleton->setSkin(static_cast<Skin*>(nullptr));
    } else {
        _skeleton->setSkin(skinName.c_str());
    }
    _skeleton->setSlotsToSetupPose();
}

void SkeletonRenderer::setSkin(const char* skinName) { setSkin(std::string(skinName != nullptr ? skinName : "")); }

Attachment* SkeletonRenderer::getAttachment(const std::string& slotName, const std::string& attachmentName) const {
    return _skeleton != nullptr ? _skeleton->getAttachment(slotName.c_str(), attachmentName.c_str()) : nullptr;
}

bool SkeletonRenderer::setAttachment(const std::string& slotName, const std::string& attachmentName) {
    if (_skeleton == nullptr) {
        return true;
    }
    if (attachmentName.empty()) {
        Slot* slot = _skeleton->findSlot(slotName.c_str());
        if (slot != nullptr) {
            slot->setAttachment(nullptr);
        }
    } else {
        _skeleton->setAttachment(slotName.c_str(), attachmentName.c_str());
    }
    return true;
}

bool SkeletonRenderer::setAttachment(const std::string& slotName, const char* attachmentName) {
    return setAttachment(slotName, std::string(attachmentName != nullptr ? attachmentName : ""));
}

void SkeletonRenderer::setSlotsRange(int startSlotIndex, int endSlotIndex) {
    _startSlotIndex = startSlotIndex;
    _endSlotIndex = endSlotIndex;
}

void SkeletonRenderer::setColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    _nodeColorR = r / 255.f;
    _nodeColorG = g / 255.f;
    _nodeColorB = b / 255.f;
    _nodeColorA = a / 255.f;
}

se::Object* SkeletonRenderer::getDebugData() const {
    return _debugBuffer != nullptr ? _debugBuffer->getTypeArray() : nullptr;
}

// ---- segments -----------------------------------------------------------------

void SkeletonRenderer::blendFactors(int blendMode, bool premultipliedAlpha, int& source, int& destination) {
    switch (blendMode) {
        case BlendMode_Additive:
            source = premultipliedAlpha ? kGLOne : kGLSrcAlpha;
            destination = kGLOne;
            break;
        case BlendMode_Multiply:
            source = kGLDstColor;
            destination = kGLOneMinusSrcAlpha;
            break;
        case BlendMode_Screen:
            source = kGLOne;
            destination = kGLOneMinusSrcColor;
            break;
        default:
            source = premultipliedAlpha ? kGLOne : kGLSrcAlpha;
            destination = kGLOneMinusSrcAlpha;
            break;
    }
}

double SkeletonRenderer::segmentKey(double effectHash, bool batch, bool tint, int blendMode, uint32_t textureHandle,
                                    bool premultipliedAlpha) {
    uint32_t hash = 0;
    if (std::isfinite(effectHash)) {
        const double truncated = std::trunc(effectHash);
        // Reduced modulo 2^32 like an unsigned conversion, without the undefined cases.
        hash = static_cast<uint32_t>(static_cast<int64_t>(std::fmod(truncated, 4294967296.0)));
    }
    const uint32_t blendByte = (static_cast<uint32_t>(blendMode) + (premultipliedAlpha ? 4u : 0u)) & 0xffu;
    uint32_t key = (hash * 4u + (batch ? 2u : 0u) + (tint ? 1u : 0u)) * 256u + blendByte;
    key = key * 65536u + textureHandle;
    return static_cast<double>(key);
}

tarvo2d::middleware::SegmentLook SkeletonRenderer::segmentLook(const EffectVariant* effect, bool batch, bool tint,
                                                              int blendMode, tarvo2d::renderer::Texture2D* texture,
                                                              bool premultipliedAlpha) {
    tarvo2d::middleware::SegmentLook look;
    look.texture = static_cast<int64_t>(texture->getHandle());
    look.blendMode = blendMode;
    look.key = segmentKey(effect->getHash(), batch, tint, blendMode, texture->getHandle(), premultipliedAlpha);
    look.nativeTexture = texture;
    int source = 0;
    int destination = 0;
    blendFactors(blendMode, premultipliedAlpha, source, destination);
    look.blendSrc = static_cast<uint16_t>(source);
    look.blendDst = static_cast<uint16_t>(destination);
    look.blendColor = 0;
    return look;
}

void SkeletonRenderer::debugWrite(float value) {
    if (_debugOverflow) {
        return;
    }
    if (_debugBuffer->getCurPos() + 4 > _debugBuffer->getCapacity()) {
        _debugOverflow = true;
        return;
    }
    _debugBuffer->writeFloat32(value);
}

void SkeletonRenderer::render(float) {
    if (_nodeProxy == nullptr || _effect == nullptr) {
        return;
    }
    auto* assembler = dynamic_cast<CustomAssembler*>(_nodeProxy->getAssembler());
    if (assembler == nullptr) {
        return;
    }
    assembler->reset();
    assembler->setUseModel(!_batch);
    if (_skeleton == nullptr) {
        return;
    }
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    if (!manager->isRendering()) {
        return;
    }

    _nodeColorA = _nodeProxy->getOpacity() / 255.f;
    const float nodeAlpha = _nodeColorA;
    Color& skeletonColor = _skeleton->getColor();
    if (skeletonColor.a == 0) {
        return;
    }

    bool inRange = _startSlotIndex == -1 && _endSlotIndex == -1;
    MeshBuffer* mb = manager->getMeshBuffer(_useTint ? tarvo2d::middleware::VF_XYUVCC : tarvo2d::middleware::VF_XYUVC);
    IOBuffer& vb = mb->getVertexIO();
    IOBuffer& ib = mb->getIndexIO();
    const Mat4& worldMatrix = _nodeProxy->getWorldMatrix();
    const uint32_t stride = _useTint ? sizeof(TwoColorTexturedVertex) : sizeof(TexturedVertex);
    const size_t strideFloats = stride / sizeof(float);

    // A reservation that moves the mesh buffer to its next GPU pair opens a
    // new segment at the next drawn slot, even when its own slot was skipped.
    _segments.begin(assembler, mb, _effect);
    _writer.begin(vb, ib, stride, _segments);

    const bool debugOn = _debugSlots || _debugMesh || _debugBones;
    if (debugOn && _debugBuffer == nullptr) {
        _debugBuffer = new IOTypedArray(se::Object::TypedArrayType::FLOAT32, MAX_DEBUG_BUFFER_SIZE);
    }
    if (_debugBuffer != nullptr) {
        // Each frame starts an empty list; an overflow of the last frame is forgotten.
        _debugBuffer->reset();
        _debugOverflow = false;
    }
    const bool debugWritable = _debugBuffer != nullptr && _debugBuffer->getBuffer() != nullptr;

    VertexEffect* effect = _effectDelegate != nullptr ? _effectDelegate->getVertexEffect() : nullptr;
    if (effect != nullptr) {
        effect->beginEffect(*_skeleton);
    }

    Vector<Slot*>& drawOrder = _skeleton->getDrawOrder();
    for (size_t slotIndex = 0; slotIndex < drawOrder.size(); ++slotIndex) {
        Slot* slot = drawOrder[slotIndex];
        if (slot == nullptr || !slot->getBone().isActive()) {
            continue;
        }
        const int dataIndex = slot->getData().getIndex();
        if (_startSlotIndex >= 0 && _startSlotIndex == dataIndex) {
            inRange = true;
        }
        if (!inRange) {
            _clipper->endClipAtSlot(*slot);
            continue;
        }
        if (_endSlotIndex >= 0 && _endSlotIndex == dataIndex) {
            inRange = false;
        }
        Attachment* attachment = slot->getAttachment();
        if (attachment == nullptr || slot->getColor().a == 0) {
            _clipper->endClipAtSlot(*slot);
            continue;
        }

        AttachmentVertices* renderData = nullptr;
        Color* attachmentColor = nullptr;
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        const RTTI& type = attachment->getRTTI();
        if (type.isExactly(RegionAttachment::rtti)) {
            auto* region = static_cast<RegionAttachment*>(attachment);
            renderData = drawableVertices(region->getRendererObject());
            if (renderData == nullptr || renderData->_triangles->vertCount != 4 ||
                region->getColor().a == 0) {
                _clipper->endClipAtSlot(*slot);
                continue;
            }
            attachmentColor = &region->getColor();
            vertexCount = 4;
            // Both buffers first: when either moves on to a fresh GPU pair,
            // both restart at 0 and nothing written for this slot is lost.
            _writer.reserve(vertexCount * stride, static_cast<uint32_t>(renderData->_triangles->indexCount) * 2);
            uint8_t* dst = _writer.vertexTarget();
            if (_useTint) {
                auto* out = reinterpret_cast<TwoColorTexturedVertex*>(dst);
                for (uint32_t i = 0; i < vertexCount; ++i) {
                    out[i] = TwoColorTexturedVertex();
                    out[i].u = renderData->_triangles->verts[i].u;
                    out[i].v = renderData->_triangles->verts[i].v;
                }
            } else {
                memcpy(dst, renderData->_triangles->verts, vertexCount * stride);
            }
            region->writeWorldVertices(slot->getBone(), reinterpret_cast<float*>(dst), 0, strideFloats);
            if (_debugSlots && debugWritable) {
                debugWrite(DebugType_Slots);
                debugWrite(8);
                const float* f = reinterpret_cast<const float*>(dst);
                for (uint32_t i = 0; i < 4; ++i) {
                    debugWrite(f[i * strideFloats]);
                    debugWrite(f[i * strideFloats + 1]);
                }
            }
        } else if (type.isExactly(MeshAttachment::rtti)) {
            auto* mesh = static_cast<MeshAttachment*>(attachment);
            renderData = drawableVertices(mesh->getRendererObject());
            if (renderData == nullptr || mesh->getColor().a == 0 ||
                static_cast<size_t>(renderData->_triangles->vertCount) * 2 != mesh->getWorldVerticesLength() ||
                static_cast<uint32_t>(renderData->_triangles->vertCount) > kMaxSlotVertices) {
                _clipper->endClipAtSlot(*slot);
                continue;
            }
            attachmentColor = &mesh->getColor();
            vertexCount = static_cast<uint32_t>(renderData->_triangles->vertCount);
            _writer.reserve(vertexCount * stride, static_cast<uint32_t>(renderData->_triangles->indexCount) * 2);
            uint8_t* dst = _writer.vertexTarget();
            if (_useTint) {
                auto* out = reinterpret_cast<TwoColorTexturedVertex*>(dst);
                for (uint32_t i = 0; i < vertexCount; ++i) {
                    out[i] = TwoColorTexturedVertex();
                    out[i].u = renderData->_triangles->verts[i].u;
                    out[i].v = renderData->_triangles->verts[i].v;
                }
            } else {
                memcpy(dst, renderData->_triangles->verts, vertexCount * stride);
            }
            mesh->writeWorldVertices(*slot, 0, mesh->getWorldVerticesLength(), reinterpret_cast<float*>(dst), 0,
                                     strideFloats);
            if (_debugMesh && debugWritable) {
                const int count = renderData->_triangles->indexCount;
                debugWrite(DebugType_Mesh);
                debugWrite(static_cast<float>(count * 2));
                const float* f = reinterpret_cast<const float*>(dst);
                for (int i = 0; i < count; ++i) {
                    const size_t v = renderData->_triangles->indices[i];
                    debugWrite(f[v * strideFloats]);
                    debugWrite(f[v * strideFloats + 1]);
                }
            }
        } else if (type.isExactly(ClippingAttachment::rtti)) {
            _clipper->startClip(*slot, static_cast<ClippingAttachment*>(attachment));
            continue;
        } else {
            _clipper->endClipAtSlot(*slot);
            continue;
        }
        indexCount = static_cast<uint32_t>(renderData->_triangles->indexCount);
        // A mesh of damaged data may have no triangles (and no index block).
        if (indexCount > 0) {
            memcpy(_writer.indexTarget(), renderData->_triangles->indices, indexCount * sizeof(uint16_t));
        }

        // Colour in 0-255 units.
        const float alpha = skeletonColor.a * slot->getColor().a * attachmentColor->a * nodeAlpha * 255;
        if (alpha == 0) {
            _clipper->endClipAtSlot(*slot);
            continue;
        }
        const float multiplier = _premultipliedAlpha ? alpha : 255;
        const float red = _nodeColorR * skeletonColor.r * attachmentColor->r * multiplier;
        const float green = _nodeColorG * skeletonColor.g * attachmentColor->g * multiplier;
        const float blue = _nodeColorB * skeletonColor.b * attachmentColor->b * multiplier;
        Colors colors;
        colors.lr = slot->getColor().r * red;
        colors.lg = slot->getColor().g * green;
        colors.lb = slot->getColor().b * blue;
        colors.la = alpha;
        if (slot->hasDarkColor()) {
            colors.dr = slot->getDarkColor().r * red;
            colors.dg = slot->getDarkColor().g * green;
            colors.db = slot->getDarkColor().b * blue;
        } else {
            colors.dr = colors.dg = colors.db = 0;
        }
        colors.da = _premultipliedAlpha ? 255 : 0;

        if (_clipper->isClipping()) {
            float* vertices = reinterpret_cast<float*>(_writer.vertexTarget());
            _clipper->clipTriangleList(vertices, _writer.indexTarget(), indexCount, vertices + 2, strideFloats);
            Vector<unsigned short>& clippedTriangles = _clipper->getClippedTriangles();
            if (clippedTriangles.size() == 0) {
                _clipper->endClipAtSlot(*slot);
                continue;
            }
            Vector<float>& clippedVertices = _clipper->getClippedVertices();
            Vector<float>& clippedUVs = _clipper->getClippedUVs();
            vertexCount = static_cast<uint32_t>(clippedVertices.size() / 2);
            indexCount = static_cast<uint32_t>(clippedTriangles.size());
            _writer.reserve(vertexCount * stride, indexCount * sizeof(uint16_t));
            uint8_t* dst = _writer.vertexTarget();
            for (uint32_t i = 0; i < vertexCount; ++i) {
                float* f = reinterpret_cast<float*>(dst + static_cast<size_t>(i) * stride);
                f[0] = clippedVertices[i * 2];
                f[1] = clippedVertices[i * 2 + 1];
                f[2] = clippedUVs[i * 2];
                f[3] = clippedUVs[i * 2 + 1];
            }
            fillColors(dst, vertexCount, stride, _useTint, colors, effect);
            memcpy(_writer.indexTarget(), clippedTriangles.buffer(), indexCount * sizeof(uint16_t));
        } else {
            fillColors(_writer.vertexTarget(), vertexCount, stride, _useTint, colors, effect);
        }

        // Segments: one per run of texture and blend mode, and per GPU buffer.
        tarvo2d::renderer::Texture2D* texture = renderData->_texture->getNativeTexture();
        const int blendMode = static_cast<int>(slot->getData().getBlendMode());
        if (_writer.needsSegment(static_cast<int64_t>(texture->getHandle()), blendMode)) {
            _writer.openSegment(segmentLook(_effect, _batch, _useTint, blendMode, texture, _premultipliedAlpha));
        }

        if (vertexCount > 0 && indexCount > 0) {
            if (_batch) {
                tarvo2d::middleware::SegmentWriter::transformPositions(_writer.vertexTarget(), vertexCount, stride,
                                                                       worldMatrix.m);
            }
            _writer.commit(vertexCount, indexCount);
        }
        _clipper->endClipAtSlot(*slot);
    }
    _clipper->endClip();
    if (effect != nullptr) {
        effect->endEffect();
    }
    _writer.finish();

    if (_debugBones && debugWritable) {
        Vector<Bone*>& bones = _skeleton->getBones();
        debugWrite(DebugType_Bones);
        debugWrite(static_cast<float>(bones.size() * 4));
        for (size_t i = 0; i < bones.size(); ++i) {
            Bone* bone = bones[i];
            const float length = bone->getData().getLength();
            debugWrite(bone->getWorldX());
            debugWrite(bone->getWorldY());
            debugWrite(bone->getWorldX() + length * bone->getA());
            debugWrite(bone->getWorldY() + length * bone->getC());
        }
    }
    if (debugWritable) {
        if (_debugOverflow) {
            _debugBuffer->reset();
            tarvo2d::log("Spine debug data is too large, debug buffer has no space to put in it!!!!!!!!!!");
            tarvo2d::log("You can adjust MAX_DEBUG_BUFFER_SIZE macro");
        }
        // The terminating 0 always fits: a full list was emptied above.
        _debugBuffer->writeFloat32(0);
    }

    if (_attachUtil != nullptr) {
        _attachUtil->syncFromSkeleton(_nodeProxy, _skeleton);
    }
}

SkeletonRect SkeletonRenderer::getBoundingBox() const {
    SkeletonRect rect;
    if (_skeleton == nullptr) {
        return rect;
    }
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    // Sized per attachment: a mesh of any size fits.
    std::vector<float> scratch;
    Vector<Slot*>& slots = _skeleton->getSlots();
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot* slot = slots[i];
        Attachment* attachment = slot != nullptr ? slot->getAttachment() : nullptr;
        if (attachment == nullptr) {
            continue;
        }
        size_t count = 0;
        if (attachment->getRTTI().isExactly(RegionAttachment::rtti)) {
            count = 8;
            scratch.assign(count, 0.f);
            static_cast<RegionAttachment*>(attachment)->writeWorldVertices(slot->getBone(), scratch.data(), 0, 2);
        } else if (attachment->getRTTI().isExactly(MeshAttachment::rtti)) {
            auto* mesh = static_cast<MeshAttachment*>(attachment);
            count = mesh->getWorldVerticesLength();
            scratch.assign(count, 0.f);
            mesh->writeWorldVertices(*slot, 0, count, scratch.data(), 0, 2);
        } else {
            continue;
        }
        for (size_t j = 0; j + 1 < count; j += 2) {
            const float x = scratch[j];
            const float y = scratch[j + 1];
            if (!any) {
                minX = maxX = x;
                minY = maxY = y;
                any = true;
            } else {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (any) {
        rect.x = minX;
        rect.y = minY;
        rect.width = maxX - minX;
        rect.height = maxY - minY;
    }
    return rect;
}

}  // namespace spine
