/*
 * Draws a Spine skeleton as textured triangles into the middleware mesh buffers once per frame,
 * and optionally fills a float debug list for script. Every factory, constructor and init path
 * ends in initialize(), which poses the skeleton and registers the renderer with the middleware
 * manager, whose render pass then calls render(). render() walks the slots with walkSlotMeshes and
 * a DrawSink that opens a segment per texture and blend run, moves batched positions into world
 * space and writes slot and mesh debug records; bone records and a terminating 0 follow the walk.
 * A file-wide live set of renderers that built their own skeleton lets a renderer that borrows one
 * retain its maker, and the ownership flags decide what the destructor deletes.
 */
#include "editor-support/spine/engine/SkeletonRenderer.h"

#include "base/LiveSet.h"
#include "base/Log.h"
#include "editor-support/middleware/ColorBytes.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/TypedArrayPool.h"
#include "editor-support/spine/engine/AttachUtil.h"
#include "editor-support/spine/SkeletonBinary.h"
#include "editor-support/spine/engine/SkeletonDataMgr.h"
#include "editor-support/spine/engine/SlotMeshWalk.h"
#include "editor-support/spine/SkeletonJson.h"
#include "platform/FileUtilsPlatform.h"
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

// Blend factor codes that blendFactors hands to segmentLook, where they are narrowed to uint16_t;
// each value fits.
constexpr int kGLOne = 1;
constexpr int kGLSrcAlpha = 0x0302;
constexpr int kGLOneMinusSrcAlpha = 0x0303;
constexpr int kGLDstColor = 0x0306;
constexpr int kGLOneMinusSrcColor = 0x0301;

// One texture loader, made on first call, serves every atlas that initFromAtlasFile reads; the
// shown code never deletes it, so atlases from any renderer can keep using it.
Tarvo2dTextureLoader* rendererTextureLoader() {
    static Tarvo2dTextureLoader* s_loader = new Tarvo2dTextureLoader();
    return s_loader;
}

// A file name as the runtime takes it: a NUL-terminated spine::String, which
// would cut a name holding a NUL there and so read another file. A name the
// file system cannot name (empty or holding a NUL) becomes the empty name,
// which names no file: the load fails as for a missing file.
String runtimeFileName(const std::string& path) {
    return String(tarvo2d::platform::isSystemPath(path) ? path.c_str() : "");
}

}  // namespace

// ---- creation ---------------------------------------------------------------

SkeletonRenderer* SkeletonRenderer::create() {
    // Each factory calls autorelease on the new renderer and drops the init result, so a renderer
    // whose data or file failed to load is still returned, with a null skeleton; create() leaves
    // the skeleton to a later init call.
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

// The atlas is borrowed (ownsAtlas false) and the skeleton file is read as JSON.
SkeletonRenderer* SkeletonRenderer::createWithFile(const std::string& skeletonDataFile, Atlas* atlas, float scale) {
    auto* renderer = new SkeletonRenderer(skeletonDataFile, atlas, scale);
    renderer->autorelease();
    return renderer;
}

// Here the atlas is read from atlasFile and owned by the renderer; the skeleton file is read as
// JSON.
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
    // A linear scan over every live maker; a null skeleton matches nothing without scanning.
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

// Each constructor forwards to an init method and ignores whether a skeleton was built;
// getSkeleton() is null on failure.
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
    // Unregistered first, so the manager stops calling render() on a renderer that is being taken
    // apart.
    stopSchedule();
    if (_effectDelegate != nullptr) {
        _effectDelegate->release();
        _effectDelegate = nullptr;
    }
    // The data is reached through the skeleton, so it must be deleted before the skeleton is, a
    // few steps below.
    if (_ownsSkeletonData && _skeleton != nullptr) {
        delete _skeleton->getData();
    }
    // Leaving the live set before the skeleton is deleted keeps skeletonMaker from matching a
    // freed skeleton or this renderer.
    skeletonMakers().remove(this);
    if (_ownsSkeleton) {
        delete _skeleton;
    }
    _skeleton = nullptr;
    if (_ownsAtlas) {
        delete _atlas;
    }
    _atlas = nullptr;
    // Only initFromFile makes a loader, and it always belongs to this renderer, whatever
    // _ownsAtlas says.
    delete _attachmentLoader;
    _attachmentLoader = nullptr;
    // Releasing by uuid and the exact data pointer hits the entry this renderer retained, even
    // when the uuid was registered again meanwhile.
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
    // Null data builds nothing: _skeleton stays null and each caller then returns false. Callers
    // set _ownsSkeleton before this call.
    if (skeletonData == nullptr) {
        return false;
    }
    _skeleton = new Skeleton(skeletonData);
    // Only renderers that built their skeleton here join the set, so only these can be found as
    // makers.
    skeletonMakers().add(this);
    _ownsSkeletonData = ownsSkeletonData;
    return true;
}

bool SkeletonRenderer::initWithSkeleton(Skeleton* skeleton, bool ownsSkeleton, bool ownsSkeletonData,
                                        bool ownsAtlas) {
    // A renderer that already has a skeleton refuses, so its current skeleton and flags stay as
    // they are.
    if (_skeleton != nullptr) {
        tarvo2d::log("Spine: the renderer already has a skeleton");
        return false;
    }
    // A skeleton built by a live renderer can only be borrowed: any ownership flag would let two
    // renderers delete it, so the call fails. Otherwise the maker is retained until this
    // renderer's destructor ends; for example B.initWithSkeleton(A.getSkeleton()) keeps A, its
    // skeleton, data and atlas alive while B lives.
    SkeletonRenderer* maker = skeletonMaker(skeleton);
    if (maker != nullptr) {
        if (ownsSkeleton || ownsSkeletonData || ownsAtlas) {
            tarvo2d::log("Spine: the skeleton belongs to another renderer");
            return false;
        }
        maker->retain();
        _skeletonMaker = maker;
    }
    // A skeleton no live renderer made is taken with the given flags; a null one makes initialize
    // return early and this return false.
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
    // Set even when the data is null; the destructor then deletes a null skeleton.
    _ownsSkeleton = true;
    buildSkeleton(skeletonData, ownsSkeletonData);
    initialize();
    return _skeleton != nullptr;
}

bool SkeletonRenderer::initFromFile(const std::string& skeletonDataFile, Atlas* atlas, bool ownsAtlas, float scale,
                                    bool binary) {
    // A refused call deletes an atlas it was given to own, because the caller has handed it over
    // (initFromAtlasFile passes a fresh one).
    if (_skeleton != nullptr || _atlas != nullptr) {
        tarvo2d::log("Spine: the renderer already has a skeleton");
        if (ownsAtlas) {
            delete atlas;
        }
        return false;
    }
    _atlas = atlas;
    _ownsAtlas = ownsAtlas;
    // The loader wraps the atlas so attachments read from the file find their regions; it must
    // exist before the reader is made.
    _attachmentLoader = new Tarvo2dAtlasAttachmentLoader(_atlas);
    SkeletonData* data = nullptr;
    if (binary) {
        SkeletonBinary reader(_attachmentLoader);
        reader.setScale(scale);
        data = reader.readSkeletonDataFile(runtimeFileName(skeletonDataFile));
        // A failed read leaves data null, so no skeleton is built; atlas and loader stay set until
        // the destructor, and the _atlas check refuses any later file init on this renderer.
        if (data == nullptr) {
            tarvo2d::log("Spine: %s", reader.getError().buffer() != nullptr ? reader.getError().buffer() : "");
        }
    } else {
        SkeletonJson reader(_attachmentLoader);
        reader.setScale(scale);
        data = reader.readSkeletonDataFile(runtimeFileName(skeletonDataFile));
        if (data == nullptr) {
            tarvo2d::log("Spine: %s", reader.getError().buffer() != nullptr ? reader.getError().buffer() : "");
        }
    }
    _ownsSkeleton = true;
    // Data read from a file is made here, so the renderer always owns it.
    buildSkeleton(data, true);
    initialize();
    return _skeleton != nullptr;
}

bool SkeletonRenderer::initFromAtlasFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                         float scale, bool binary) {
    // Checked before the atlas is read, so a refused call reads no atlas file.
    if (_skeleton != nullptr || _atlas != nullptr) {
        tarvo2d::log("Spine: the renderer already has a skeleton");
        return false;
    }
    // ownsAtlas is true, so initFromFile deletes this atlas when it refuses, and the destructor
    // deletes it otherwise.
    return initFromFile(skeletonDataFile, new Atlas(runtimeFileName(atlasFile), rendererTextureLoader(), true), true,
                        scale, binary);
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
    // A set uuid also refuses, because _retainedData must be released exactly once under that
    // uuid.
    if (_skeleton != nullptr || !_uuid.empty()) {
        tarvo2d::log("Spine: the renderer already has a skeleton");
        return false;
    }
    _ownsSkeleton = true;
    _uuid = uuid;
    // Null for an unknown uuid; _uuid stays set anyway, so a second initWithUUID is refused, and
    // the destructor skips the release while _retainedData is null. The registry keeps ownership
    // of the data, hence ownsSkeletonData false below.
    _retainedData = SkeletonDataMgr::getInstance()->retainSkeletonData(uuid);
    if (_retainedData == nullptr) {
        tarvo2d::log("Spine: no skeleton data registered for uuid %s", uuid.c_str());
    }
    buildSkeleton(_retainedData, false);
    initialize();
    return _skeleton != nullptr;
}

void SkeletonRenderer::initialize() {
    // The clipper is made once and reused by every render, even when no skeleton was built.
    if (_clipper == nullptr) {
        _clipper = new SkeletonClipping();
    }
    if (_skeleton == nullptr) {
        // Nothing to draw: the renderer stays out of the frame.
        return;
    }
    // The world transform is computed from the setup pose, so the pose must be set first; a
    // renderer is scheduled only with a skeleton.
    _skeleton->setToSetupPose();
    _skeleton->updateWorldTransform();
    beginSchedule();
}

// ---- scheduling and binding ---------------------------------------------------

void SkeletonRenderer::beginSchedule() { MiddlewareManager::getInstance()->addMiddleware(this); }

void SkeletonRenderer::stopSchedule() {
    // Zeroing the debug bytes makes script read an empty list: a leading 0 ends the list, as
    // render's terminating 0 does.
    MiddlewareManager::getInstance()->removeMiddleware(this);
    if (_debugBuffer != nullptr) {
        _debugBuffer->reset();
        if (_debugBuffer->getBuffer() != nullptr) {
            memset(_debugBuffer->getBuffer(), 0, _debugBuffer->getCapacity());
        }
    }
}

// The node proxy gives render() its assembler, opacity, world matrix and render order, and
// getRenderOrder reads it too.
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
    // A negative or missing order becomes 0 for the unsigned interface: -3 gives 0, 7 gives 7.
    if (_nodeProxy == nullptr) {
        return 0;
    }
    const int32_t order = _nodeProxy->getRenderOrder();
    return order > 0 ? static_cast<uint32_t>(order) : 0;
}

// ---- pose and content ---------------------------------------------------------

void SkeletonRenderer::update(float) {}

void SkeletonRenderer::updateWorldTransform() {
    // These pose methods do nothing without a skeleton; update() above is empty, so the stored
    // time scale and paused flag are not used by this file.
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
    // The cast picks the Skin* overload, so an empty name clears the skin; the slots then go to
    // setup pose so the new skin's attachments show.
    if (skinName.empty()) {
        _skeleton->setSkin(static_cast<Skin*>(nullptr));
    } else {
        _skeleton->setSkin(skinName.c_str());
    }
    _skeleton->setSlotsToSetupPose();
}

// A null name counts as empty and removes the skin.
void SkeletonRenderer::setSkin(const char* skinName) { setSkin(std::string(skinName != nullptr ? skinName : "")); }

Attachment* SkeletonRenderer::getAttachment(const std::string& slotName, const std::string& attachmentName) const {
    return _skeleton != nullptr ? _skeleton->getAttachment(slotName.c_str(), attachmentName.c_str()) : nullptr;
}

bool SkeletonRenderer::setAttachment(const std::string& slotName, const std::string& attachmentName) {
    // True in every case: without a skeleton, for an unknown slot, or when an empty name clears a
    // slot found by name.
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
    // Stored only; render passes both to the walk each frame, -1 meaning no bound.
    _startSlotIndex = startSlotIndex;
    _endSlotIndex = endSlotIndex;
}

void SkeletonRenderer::setColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // For example 128 gives about 0.502. The alpha stored here is replaced by the node's opacity
    // at each render, so only r, g and b reach the walk.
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
    // For example Additive gives (One, One) with premultiplied alpha and (SrcAlpha, One) without;
    // Multiply and Screen ignore the flag, and any unknown mode takes the normal factors.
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

tarvo2d::middleware::SegmentLook SkeletonRenderer::segmentLook(const EffectVariant* effect, bool batch, bool tint,
                                                              int blendMode, tarvo2d::renderer::Texture2D* texture,
                                                              bool premultipliedAlpha) {
    // Both texture and effect are dereferenced, so callers pass non-null ones; render returns
    // before the walk when no effect is bound.
    tarvo2d::middleware::SegmentLook look;
    look.texture = static_cast<int64_t>(texture->getHandle());
    look.blendMode = blendMode;
    look.effectHash = effect->getHash();
    look.batched = batch;
    look.tinted = tint;
    look.premultiplied = premultipliedAlpha;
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
    // Each float takes 4 bytes and is checked before writing; after one miss every later write of
    // the frame is dropped, and render then empties the list. With the 409600-byte array, a write
    // at position 409596 fits and the next one overflows.
    if (_debugOverflow) {
        return;
    }
    if (_debugBuffer->getCurPos() + 4 > _debugBuffer->getCapacity()) {
        _debugOverflow = true;
        return;
    }
    _debugBuffer->writeFloat32(value);
}

// Draws each walked slot now: its segment in the bound assembler, its
// positions in world space when batched, and the slot and mesh debug
// records.
class SkeletonRenderer::DrawSink : public SlotMeshSink {
public:
    DrawSink(SkeletonRenderer& renderer, const Mat4& worldMatrix, bool debugWritable)
        : _renderer(renderer), _worldMatrix(worldMatrix), _debugWritable(debugWritable) {
        // World vertices are asked of the walk only when a slot or mesh record will be written.
        wantsWorldVertices = debugWritable && (renderer._debugSlots || renderer._debugMesh);
    }

    // A region record is type, 8, then four corner x,y pairs: 10 floats. A mesh record is type,
    // index count times 2, then one x,y per index, so shared vertices repeat: 6 indices give 12
    // coordinates. Positions are strideFloats apart.
    void worldVertices(const SlotMesh& slotMesh, bool mesh, const float* vertices, size_t strideFloats) override {
        if (!_debugWritable) {
            return;
        }
        if (!mesh && _renderer._debugSlots) {
            _renderer.debugWrite(DebugType_Slots);
            _renderer.debugWrite(8);
            for (size_t i = 0; i < 4; ++i) {
                _renderer.debugWrite(vertices[i * strideFloats]);
                _renderer.debugWrite(vertices[i * strideFloats + 1]);
            }
        } else if (mesh && _renderer._debugMesh) {
            const Triangles& triangles = *slotMesh.renderData->_triangles;
            const int count = triangles.indexCount;
            _renderer.debugWrite(DebugType_Mesh);
            _renderer.debugWrite(static_cast<float>(count * 2));
            for (int i = 0; i < count; ++i) {
                const size_t v = triangles.indices[i];
                _renderer.debugWrite(vertices[v * strideFloats]);
                _renderer.debugWrite(vertices[v * strideFloats + 1]);
            }
        }
    }

    // A segment opens whenever texture handle or blend mode differs from the open one, even for a
    // slot that writes no geometry.
    void slotWritten(const SlotMesh& slotMesh) override {
        // Segments: one per run of texture and blend mode, and per GPU buffer.
        tarvo2d::middleware::SegmentWriter& writer = _renderer._writer;
        tarvo2d::renderer::Texture2D* texture = slotMesh.texture->getNativeTexture();
        const int blendMode = slotMesh.blendMode;
        if (writer.needsSegment(static_cast<int64_t>(texture->getHandle()), blendMode)) {
            writer.openSegment(segmentLook(_renderer._effect, _renderer._batch, _renderer._useTint, blendMode, texture,
                                           _renderer._premultipliedAlpha));
        }
        if (slotMesh.vertexCount > 0 && slotMesh.indexCount > 0) {
            // When batched the assembler uses no model matrix (setUseModel(!_batch) in render), so
            // the written positions are moved into world space on the CPU here.
            if (_renderer._batch) {
                const uint32_t stride = _renderer._useTint ? sizeof(TwoColorTexturedVertex) : sizeof(TexturedVertex);
                tarvo2d::middleware::SegmentWriter::transformPositions(writer.vertexTarget(), slotMesh.vertexCount,
                                                                       stride, _worldMatrix.m);
            }
            commitSlot(writer, slotMesh);
        }
    }

private:
    // The sink holds references to the renderer and the node's world matrix, so it lives only
    // inside one render call.
    SkeletonRenderer& _renderer;
    const Mat4& _worldMatrix;
    bool _debugWritable;
};

void SkeletonRenderer::render(float) {
    if (_nodeProxy == nullptr || _effect == nullptr) {
        return;
    }
    // Only a custom assembler can take the segments; any other bound assembler leaves the renderer
    // undrawn.
    auto* assembler = dynamic_cast<CustomAssembler*>(_nodeProxy->getAssembler());
    if (assembler == nullptr) {
        return;
    }
    // Reset before the skeleton and rendering checks, so a frame that draws nothing leaves no
    // earlier segments behind.
    assembler->reset();
    assembler->setUseModel(!_batch);
    if (_skeleton == nullptr) {
        return;
    }
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    if (!manager->isRendering()) {
        return;
    }

    // The node opacity replaces the colour's alpha every frame; a skeleton with zero alpha draws
    // nothing, its assembler already empty.
    _nodeColorA = _nodeProxy->getOpacity() / 255.f;
    const float nodeAlpha = _nodeColorA;
    if (_skeleton->getColor().a == 0) {
        return;
    }

    // The tint flag picks both the vertex format and the vertex stride, which must agree.
    MeshBuffer* mb = manager->getMeshBuffer(_useTint ? tarvo2d::middleware::VF_XYUVCC : tarvo2d::middleware::VF_XYUVC);
    IOBuffer& vb = mb->getVertexIO();
    IOBuffer& ib = mb->getIndexIO();
    const Mat4& worldMatrix = _nodeProxy->getWorldMatrix();
    const uint32_t stride = _useTint ? sizeof(TwoColorTexturedVertex) : sizeof(TexturedVertex);

    // A reservation that moves the mesh buffer to its next GPU pair opens a
    // new segment at the next drawn slot, even when its own slot was skipped.
    _segments.begin(assembler, mb, _effect);
    _writer.begin(vb, ib, stride, _segments);

    const bool debugOn = _debugSlots || _debugMesh || _debugBones;
    // The debug array is made on the first frame with a debug flag on and kept after the flags are
    // turned off.
    if (debugOn && _debugBuffer == nullptr) {
        _debugBuffer = new IOTypedArray(se::Object::TypedArrayType::FLOAT32, MAX_DEBUG_BUFFER_SIZE);
    }
    if (_debugBuffer != nullptr) {
        // Each frame starts an empty list; an overflow of the last frame is forgotten.
        _debugBuffer->reset();
        _debugOverflow = false;
    }
    // Without a backing buffer no debug data is written at all, not even the terminating 0.
    const bool debugWritable = _debugBuffer != nullptr && _debugBuffer->getBuffer() != nullptr;

    VertexEffect* effect = _effectDelegate != nullptr ? _effectDelegate->getVertexEffect() : nullptr;
    // beginEffect and endEffect bracket the walk so the vertex effect sees exactly this frame's
    // slots.
    if (effect != nullptr) {
        effect->beginEffect(*_skeleton);
    }

    SlotMeshWalkOptions options;
    options.twoColors = _useTint;
    options.startSlotIndex = _startSlotIndex;
    options.endSlotIndex = _endSlotIndex;
    options.nodeR = _nodeColorR;
    options.nodeG = _nodeColorG;
    options.nodeB = _nodeColorB;
    options.nodeA = nodeAlpha;
    options.premultipliedAlpha = _premultipliedAlpha;
    options.effect = effect;
    options.drawList = &_drawList;
    DrawSink sink(*this, worldMatrix, debugWritable);
    walkSlotMeshes(*_skeleton, *_clipper, _writer, options, sink);
    if (effect != nullptr) {
        effect->endEffect();
    }
    _writer.finish();

    // Each bone gives its world origin and its end, origin plus length times (a, c): a bone at
    // (10, 20) with length 5, a = 1, c = 0 ends at (15, 20). The record is type, bone count times
    // 4, then the coordinates.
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
        // An overflowing frame ships no records at all rather than a list cut mid-record.
        if (_debugOverflow) {
            _debugBuffer->reset();
            tarvo2d::log("Spine debug data is too large, debug buffer has no space to put in it!!!!!!!!!!");
            tarvo2d::log("You can adjust MAX_DEBUG_BUFFER_SIZE macro");
        }
        // The terminating 0 always fits: a full list was emptied above.
        _debugBuffer->writeFloat32(0);
    }

    if (_attachUtil != nullptr) {
        // Synced after drawing, from the same world transform the frame was drawn with.
        _attachUtil->syncFromSkeleton(_nodeProxy, _skeleton);
    }
}

// Only region and mesh attachments count, from the current world transforms without updating them;
// a skeleton with none gives the zero rect. Region corners (0,0), (4,0), (4,3), (0,3) give x 0, y
// 0, width 4, height 3.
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
        // Stepping by pairs with j + 1 < count never reads past an odd-length vertex list.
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
