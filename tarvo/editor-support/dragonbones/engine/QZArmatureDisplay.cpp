#include "editor-support/dragonbones/engine/QZArmatureDisplay.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

#include "base/AutoreleasePool.h"
#include "editor-support/dragonbones/engine/AttachUtil.h"
#include "editor-support/middleware/ColorBytes.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "platform/Log.h"
#include "renderer/core/Effect.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

using tarvo2d::middleware::wrappedColorByte;

namespace dragonBones {

using tarvo2d::middleware::MeshBuffer;
using tarvo2d::middleware::MiddlewareManager;

namespace {

constexpr uint16_t kOne = 1;
constexpr uint16_t kSrcAlpha = 770;
constexpr uint16_t kOneMinusSrcAlpha = 771;
constexpr uint16_t kOneMinusSrcColor = 769;
constexpr uint16_t kDstColor = 774;
constexpr uint16_t kFuncAdd = 0x8006;
constexpr uint32_t kVertexBytes = 20;
// Child armatures are written at most this deep (a hostile script could
// make an armature its own child).
constexpr int kMaxNesting = 64;

struct SlotColor {
    uint8_t r, g, b, a;
};

// A slot's vertex colour: its colour bytes by the display's tint, its alpha
// by the node's and the parent slots' opacity; colour by alpha too when
// premultiplied.
SlotColor slotColor(const QZSlot& slot, const tarvo2d::Color4F& tint, float nodeAlpha, float parentOpacity,
                    bool premultipliedAlpha) {
    const float alpha = slot.color.a * nodeAlpha * parentOpacity;
    const float multiplier = premultipliedAlpha ? alpha / 255.0f : 1.0f;
    return SlotColor{wrappedColorByte(slot.color.r * tint.r * multiplier),
                     wrappedColorByte(slot.color.g * tint.g * multiplier),
                     wrappedColorByte(slot.color.b * tint.b * multiplier), wrappedColorByte(alpha)};
}

// The parts of a slot the kept layout reads: its matrices, arrays, counts
// and colour.
void prefetchSlot(const QZSlot* slot) {
    __builtin_prefetch(&slot->_textureData);
    __builtin_prefetch(slot->worldMatrix.m + 12);
    __builtin_prefetch(&slot->color);
}

template <typename T>
uint32_t bitsOf(const T& value) {
    static_assert(sizeof(T) == 4, "four bytes");
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Keeps a drawn slot's vertex colour with the colour and opacity bits it
// came from.
template <typename Kept>
void keepSlotColor(Kept& kept, uint32_t colorFrom, uint32_t opacityFrom, const SlotColor& c) {
    kept.colorFrom = colorFrom;
    kept.opacityFrom = opacityFrom;
    kept.color[0] = c.r;
    kept.color[1] = c.g;
    kept.color[2] = c.b;
    kept.color[3] = c.a;
}

// True when `bytes` more fit without the buffer growing or moving on.
bool fitsWithoutGrowing(const tarvo2d::middleware::IOBuffer& buffer, uint32_t bytes) {
    const uint64_t need = static_cast<uint64_t>(buffer.getCurPos()) + bytes;
    return need <= buffer.getCapacity() && (buffer.getMaxSize() == 0 || need <= buffer.getMaxSize());
}

}  // namespace

void blendFactorsOf(int blendMode, bool premultipliedAlpha, uint16_t* src, uint16_t* dst) {
    switch (blendMode) {
        case 1:  // add
            *src = premultipliedAlpha ? kOne : kSrcAlpha;
            *dst = kOne;
            break;
        case 10:  // multiply
            *src = kDstColor;
            *dst = kOneMinusSrcAlpha;
            break;
        case 12:  // screen
            *src = kOne;
            *dst = kOneMinusSrcColor;
            break;
        default:
            *src = premultipliedAlpha ? kOne : kSrcAlpha;
            *dst = kOneMinusSrcAlpha;
            break;
    }
}

tarvo2d::middleware::SegmentLook segmentLookOf(const tarvo2d::renderer::EffectVariant* effect, bool batchEnabled,
                                               bool premultipliedAlpha, int blendMode,
                                               tarvo2d::middleware::Texture2D* texture, bool force) {
    tarvo2d::middleware::SegmentLook look;
    look.texture = texture->getNativeHandle();
    look.blendMode = blendMode;
    blendFactorsOf(blendMode, premultipliedAlpha, &look.blendSrc, &look.blendDst);
    look.effectHash = effect->getHash();
    look.batched = batchEnabled;
    look.premultiplied = premultipliedAlpha;
    look.nativeTexture = static_cast<void*>(texture->getNativeTexture());
    look.blendColor = 0xFFFFFFFFu;
    look.force = force;
    look.source = texture;
    return look;
}

QZArmatureDisplay* QZArmatureDisplay::create() {
    auto* display = new QZArmatureDisplay();
    display->autorelease();
    return display;
}

QZArmatureDisplay::~QZArmatureDisplay() {
    dispose(true);
    delete debugBuffer;
    debugBuffer = nullptr;
    tarvo2d::safeRelease(attachUtil);
    tarvo2d::safeRelease(nodeProxy);
    tarvo2d::safeRelease(effect);
    attachUtil = nullptr;
    nodeProxy = nullptr;
    effect = nullptr;
}

bool QZArmatureDisplay::hasDBEventListener(const std::string& type) const { return listenerTypes.count(type) != 0; }

void QZArmatureDisplay::dispatchDBEvent(const std::string& type, EventObject* value) {
    if (listenerTypes.count(type) == 0 || !eventCallback) {
        return;
    }
    // The callback may drop the last outside reference: stay alive to the end.
    const std::function<void(EventObject*)> callback = eventCallback;
    retain();
    callback(value);
    release();
}

void QZArmatureDisplay::addDBEventListener(const std::string& type, const std::function<void(EventObject*)>&) {
    listenerTypes[type] = true;
}

void QZArmatureDisplay::removeDBEventListener(const std::string& type, const std::function<void(EventObject*)>&) {
    listenerTypes.erase(type);
}

void QZArmatureDisplay::dbInit(Armature* value) {
    if (value != nullptr && value->getProxy() != static_cast<IArmatureProxy*>(this)) {
        return;  // only the armature this display serves
    }
    armature = value;
}

void QZArmatureDisplay::retainForArmature() {
    if (!_armatureRetained) {
        retain();
        _armatureRetained = true;
    }
}

void QZArmatureDisplay::dbClear() {
    if (armature != nullptr && armature->getProxy() == static_cast<IArmatureProxy*>(this)) {
        // The armature no longer reaches this display.
        armature->_proxy = nullptr;
    }
    armature = nullptr;
    if (attachUtil != nullptr) {
        attachUtil->releaseAttachedNode();
    }
    if (_armatureRetained) {
        _armatureRetained = false;
        release();  // may delete this display: nothing after it
    }
}

void QZArmatureDisplay::dispose(bool) {
    if (armature != nullptr) {
        Armature* value = armature;
        armature = nullptr;
        value->dispose();
    }
}

uint32_t QZArmatureDisplay::getRenderOrder() const {
    return nodeProxy != nullptr ? static_cast<uint32_t>(nodeProxy->getRenderOrder()) : 0u;
}

void QZArmatureDisplay::bindNodeProxy(tarvo2d::renderer::NodeProxy* node) {
    tarvo2d::assignRetained(nodeProxy, node);
}

void QZArmatureDisplay::setEffect(tarvo2d::renderer::EffectVariant* value) {
    tarvo2d::assignRetained(effect, value);
}

void QZArmatureDisplay::setAttachUtil(RealTimeAttachUtil* value) {
    tarvo2d::assignRetained(attachUtil, value);
}

void QZArmatureDisplay::setColor(const tarvo2d::Color4B& value) {
    tintColor.r = value.r / 255.0f;
    tintColor.g = value.g / 255.0f;
    tintColor.b = value.b / 255.0f;
    tintColor.a = value.a / 255.0f;
}

se::Object* QZArmatureDisplay::getDebugData() const {
    return debugBuffer != nullptr ? debugBuffer->getTypeArray() : nullptr;
}

QZArmatureDisplay* QZArmatureDisplay::getRootDisplay() {
    if (armature == nullptr) {
        return this;
    }
    Slot* slot = armature->getParent();
    if (slot == nullptr) {
        return this;
    }
    for (int depth = 0; depth < kMaxNesting && slot->getArmature() != nullptr &&
                        slot->getArmature()->getParent() != nullptr;
         ++depth) {
        slot = slot->getArmature()->getParent();
    }
    Armature* outer = slot->getArmature();
    auto* display = outer != nullptr ? dynamic_cast<QZArmatureDisplay*>(outer->getProxy()) : nullptr;
    return display != nullptr ? display : this;
}

tarvo2d::Vec2 QZArmatureDisplay::convertToRootSpace(const tarvo2d::Vec2& point) const {
    if (armature == nullptr || armature->getParent() == nullptr) {
        return point;
    }
    auto* slot = static_cast<QZSlot*>(armature->getParent());
    slot->updateWorldMatrix();
    const float* m = slot->worldMatrix.m;
    return tarvo2d::Vec2(m[0] * point.x + m[4] * point.y + m[12], m[1] * point.x + m[5] * point.y + m[13]);
}

namespace {
uint64_t s_keptFramesDrawn = 0;
}  // namespace

uint64_t QZArmatureDisplay::keptFramesDrawn() { return s_keptFramesDrawn; }

void QZArmatureDisplay::dbRender() {
    if (nodeProxy == nullptr || effect == nullptr) {
        return;
    }
    // The exact class is told by its type record; only others need the cast.
    tarvo2d::renderer::AssemblerBase* bound = nodeProxy->getAssembler();
    const bool exact = bound != nullptr && typeid(*bound) == typeid(tarvo2d::renderer::CustomAssembler);
    assembler = exact ? static_cast<tarvo2d::renderer::CustomAssembler*>(bound)
                      : dynamic_cast<tarvo2d::renderer::CustomAssembler*>(bound);
    if (assembler == nullptr) {
        return;
    }
    assembler->setUseModel(!batchEnabled);
    if (armature == nullptr || armature->getParent() != nullptr ||
        !MiddlewareManager::getInstance()->isRendering()) {
        assembler->reset();
        return;
    }
    MeshBuffer* mb = MiddlewareManager::getInstance()->getMeshBuffer(tarvo2d::middleware::VF_XYUVC);
    _segments.begin(assembler, mb, effect);
    // A callback of the attach utility or the renderer may drop the last
    // outside reference.
    retain();
    // The kept layout sets every input assembler itself (a subclass's reset
    // may do more, so it serves the exact class only).
    const bool kept = exact && _keepLayout && renderKeptLayout(mb);
    if (kept) {
        ++s_keptFramesDrawn;
    } else {
        assembler->reset();
        tarvo2d::middleware::IOBuffer& vb = mb->getVertexIO();
        tarvo2d::middleware::IOBuffer& ib = mb->getIndexIO();
        const uint32_t bufferIndex = mb->getBufferIndex();
        const uint32_t vertexStart = vb.getCurPos();
        _layoutIndexStart = ib.getCurPos();
        _layoutSteps.clear();
        _layoutArmatures.clear();
        _layoutSegments.clear();
        _layoutParentsHold = true;
        _writer.begin(vb, ib, kVertexBytes, _segments);
        writeArmature(armature, nullptr, 1.0f, 0);
        _writer.finish();
        // Ranges are kept only when the whole display went into one buffer
        // pair, and each child armature hangs on the slot that shows it.
        _layoutKept = mb->getBufferIndex() == bufferIndex && _layoutParentsHold;
        _layoutVertices = (vb.getCurPos() - vertexStart) / kVertexBytes;
        _layoutIndices = (ib.getCurPos() - _layoutIndexStart) / 2;
        _layoutEffectHash = effect->getHash();
        _layoutBatch = batchEnabled;
        _layoutPremultiplied = premultipliedAlpha;
        _layoutColorInputs = colorInputs(nodeProxy->getRealOpacity() / 255.0f);
        keepEffectsConfirmed();
    }
    if (attachUtil != nullptr) {
        attachUtil->syncAttachedNode(nodeProxy);
    }
    if (debugBonesEnabled) {
        writeDebugBones();
    }
    release();
}

namespace {

// The x, y rows of m1 × m2 (column-major), each element summed as
// Mat4::multiply sums it.
void multiplyPlanar(const float* a, const float* b, float* out) {
    for (int col : {0, 1, 3}) {
        const float* bc = b + col * 4;
        for (int row = 0; row < 2; ++row) {
            out[col * 4 + row] = a[row] * bc[0] + a[4 + row] * bc[1] + a[8 + row] * bc[2] + a[12 + row] * bc[3];
        }
    }
}

}  // namespace

void QZArmatureDisplay::writeArmature(Armature* value, QZSlot* shownBy, float parentOpacity, int depth) {
    if (value == nullptr || depth > kMaxNesting) {
        return;
    }
    // The slots' arrays in draw order, in one block, before the version is
    // kept (a move marks the layout changed).
    QZSlot::packGeometry(*value);
    _layoutArmatures.push_back(LayoutArmature{value, value->getLayoutVersion(), value->getParent()});
    if (value->getParent() != shownBy) {
        _layoutParentsHold = false;
    }
    const float nodeAlpha = nodeProxy->getRealOpacity() / 255.0f;
    const float* nodeWorld = nodeProxy->getWorldMatrix().m;
    // Without layout keeping every copy is set up again.
    const bool force = !_keepLayout;
    float batchMatrix[16];

    for (Slot* baseSlot : value->getSlots()) {
        auto* slot = static_cast<QZSlot*>(baseSlot);
        if (!slot->_visible) {
            continue;
        }
        const std::size_t entry = _layoutSteps.size();
        _layoutSteps.emplace_back();
        _layoutSteps[entry].slot = slot;
        slot->updateWorldMatrix();
        if (slot->_childArmature != nullptr) {
            _layoutSteps[entry].kind = StepKind::Child;
            writeArmature(slot->_childArmature, slot, slot->color.a * parentOpacity / 255.0f, depth + 1);
            _layoutSteps.emplace_back();
            _layoutSteps.back().kind = StepKind::ChildEnd;
            continue;
        }
        tarvo2d::middleware::Texture2D* texture = slot->getTexture();
        _layoutSteps[entry].texture = texture;
        _layoutSteps[entry].nativeTexture = texture != nullptr ? texture->getNativeTexture() : nullptr;
        // A texture without its GL texture draws nothing.
        if (_layoutSteps[entry].nativeTexture == nullptr || slot->vertexCount == 0 ||
            slot->worldVertices == nullptr) {
            continue;
        }
        if (slot->vertexCount > kMaxSlotVertices) {
            if (!_oversizeLogged) {
                _oversizeLogged = true;
                tarvo2d::log("dragonBones: slot \"%s\" has %u vertices, more than one draw can index (%u); not drawn",
                             slot->getName().c_str(), slot->vertexCount.get(), kMaxSlotVertices);
            }
            continue;
        }
        // Both buffers are made room in before anything is written: when
        // either moves on to a fresh GPU buffer pair, both restart at 0 and
        // a new segment opens there.
        _writer.reserve(slot->vertexCount * kVertexBytes, slot->indexCount * 2);
        const int64_t textureId = texture->getNativeHandle();
        LayoutStep& step = _layoutSteps[entry];
        step.kind = StepKind::Drawn;
        step.textureId = textureId;
        step.blendMode = slot->_blendMode;
        step.vertexCount = slot->vertexCount;
        step.indexCount = slot->indexCount;
        step.localVertices = slot->localVertices;
        step.indices = slot->indices;
        if (_writer.needsSegment(textureId, slot->_blendMode)) {
            const tarvo2d::middleware::SegmentLook look =
                segmentLookOf(effect, batchEnabled, premultipliedAlpha, slot->_blendMode, texture, force);
            _writer.openSegment(look);
            LayoutSegment segment;
            segment.start = (_writer.indexPosition() - _layoutIndexStart) / 2;
            segment.key = _segments.keyAt(_layoutSegments.size());
            segment.firstStep = entry;
            _layoutSegments.push_back(segment);
        }
        _layoutSegments.back().count += slot->indexCount;
        const SlotColor c = slotColor(*slot, tintColor, nodeAlpha, parentOpacity, premultipliedAlpha);
        keepSlotColor(step, bitsOf(slot->color), bitsOf(parentOpacity), c);
        const float* matrix = slot->worldMatrix.m;
        if (batchEnabled) {
            multiplyPlanar(nodeWorld, matrix, batchMatrix);
            matrix = batchMatrix;
        }
        slot->writeWorldVertices(matrix, c.r, c.g, c.b, c.a, _writer.vertexTarget());
        _writer.commitIndices(slot->vertexCount, slot->indices, slot->indexCount);
    }
}

bool QZArmatureDisplay::writeKeptSteps(uint8_t* vertices, uint16_t* indices, uint32_t base, float nodeAlpha,
                                       bool colorsKept) {
    const float* nodeWorld = nodeProxy->getWorldMatrix().m;
    float batchMatrix[16];
    // The opacity each open child armature passes on, the outermost first.
    float opacities[kMaxNesting + 2];
    // The slot showing each open child armature, brought up to date by its
    // own step before the armature's slots.
    const QZSlot* shownBy[kMaxNesting + 2];
    int depth = 0;
    opacities[0] = 1.0f;
    shownBy[0] = nullptr;

    LayoutStep* const steps = _layoutSteps.data();
    const std::size_t count = _layoutSteps.size();
    for (std::size_t i = 0; i < count; ++i) {
        LayoutStep& step = steps[i];
        QZSlot* slot = step.slot;
        if (step.kind == StepKind::ChildEnd) {
            --depth;
            continue;
        }
        // The slots lie apart in memory: fetch the slot two steps on while
        // this one is written. The arrays follow one another in the
        // armature's block, in step order.
        if (i + 2 < count && steps[i + 2].slot != nullptr) {
            prefetchSlot(steps[i + 2].slot);
        }
        // The outermost armature has no parent slot, so its slots' world
        // matrices only wait for their own dirty flag; a child armature's
        // parent slots were brought up to date by the steps that opened them.
        if (depth > 0) {
            slot->updateOwnWorldMatrix(shownBy[depth]);
        } else if (slot->worldMatrixDirty) {
            slot->updateWorldMatrix();
        }
        const float parentOpacity = opacities[depth];
        if (step.kind == StepKind::Child) {
            opacities[depth + 1] = slot->color.a * parentOpacity / 255.0f;
            shownBy[depth + 1] = slot;
            ++depth;
            continue;
        }
        // What the runtime's layout version does not cover: the sprite
        // frame and texture behind the slot's texture data.
        tarvo2d::middleware::Texture2D* texture = slot->getTexture();
        if (texture != step.texture) {
            return false;
        }
        if (texture == nullptr) {
            continue;
        }
        if (texture->getNativeTexture() != step.nativeTexture) {
            return false;
        }
        if (step.kind != StepKind::Drawn) {
            continue;
        }
        if (texture->getNativeHandle() != step.textureId) {
            return false;
        }
        const uint32_t colorFrom = bitsOf(slot->color);
        const uint32_t opacityFrom = bitsOf(parentOpacity);
        if (!colorsKept || colorFrom != step.colorFrom || opacityFrom != step.opacityFrom) {
            const SlotColor c = slotColor(*slot, tintColor, nodeAlpha, parentOpacity, premultipliedAlpha);
            keepSlotColor(step, colorFrom, opacityFrom, c);
        }
        const float* matrix = slot->worldMatrix.m;
        if (batchEnabled) {
            multiplyPlanar(nodeWorld, matrix, batchMatrix);
            matrix = batchMatrix;
        }
        const uint32_t vertexCount = step.vertexCount;
        const uint32_t indexCount = step.indexCount;
        QZSlot::writeVertices(step.localVertices, vertexCount, matrix, step.color[0], step.color[1], step.color[2],
                              step.color[3], vertices);
        tarvo2d::middleware::SegmentWriter::shiftIndices(indices, step.indices, indexCount,
                                                         static_cast<uint16_t>(base));
        vertices += vertexCount * kVertexBytes;
        indices += indexCount;
        base += vertexCount;
    }
    return true;
}

QZArmatureDisplay::ColorInputs QZArmatureDisplay::colorInputs(float nodeAlpha) const {
    ColorInputs inputs;
    inputs.tint[0] = bitsOf(tintColor.r);
    inputs.tint[1] = bitsOf(tintColor.g);
    inputs.tint[2] = bitsOf(tintColor.b);
    inputs.tint[3] = bitsOf(tintColor.a);
    inputs.nodeAlpha = bitsOf(nodeAlpha);
    inputs.premultiplied = premultipliedAlpha;
    return inputs;
}

bool QZArmatureDisplay::ColorInputs::operator==(const ColorInputs& other) const {
    return tint[0] == other.tint[0] && tint[1] == other.tint[1] && tint[2] == other.tint[2] &&
           tint[3] == other.tint[3] && nodeAlpha == other.nodeAlpha && premultiplied == other.premultiplied;
}

bool QZArmatureDisplay::renderKeptLayout(MeshBuffer* mb) {
    if (!_layoutKept || premultipliedAlpha != _layoutPremultiplied || batchEnabled != _layoutBatch ||
        effect->getHash() != _layoutEffectHash) {
        return false;
    }
    tarvo2d::middleware::IOBuffer& vb = mb->getVertexIO();
    tarvo2d::middleware::IOBuffer& ib = mb->getIndexIO();
    const uint32_t vertexStart = vb.getCurPos();
    const uint32_t indexStart = ib.getCurPos();
    if (!fitsWithoutGrowing(vb, _layoutVertices * kVertexBytes) || !fitsWithoutGrowing(ib, _layoutIndices * 2)) {
        return false;
    }
    if (_layoutArmatures.empty() || _layoutArmatures.front().armature != armature) {
        return false;
    }
    // Outermost first, and each child armature only after the armature whose
    // slot showed it was found unchanged: a child cannot leave that slot
    // (disposed, replaced or returned with it), and so cannot reach its
    // pool, without that armature's version moving (see Armature.h), so no
    // armature read here has gone back to its pool.
    for (const LayoutArmature& kept : _layoutArmatures) {
        if (kept.armature->getLayoutVersion() != kept.version || kept.armature->getParent() != kept.parent) {
            return false;
        }
    }
    const float nodeAlpha = nodeProxy->getRealOpacity() / 255.0f;
    const ColorInputs inputs = colorInputs(nodeAlpha);
    if (!writeKeptSteps(vb.getBuffer() + vertexStart, reinterpret_cast<uint16_t*>(ib.getBuffer() + indexStart),
                        vertexStart / kVertexBytes, nodeAlpha, inputs == _layoutColorInputs)) {
        return false;  // what was written lies beyond the write positions
    }
    vb.setCurPos(vertexStart + _layoutVertices * kVertexBytes);
    ib.setCurPos(indexStart + _layoutIndices * 2);
    _layoutIndexStart = indexStart;
    _layoutColorInputs = inputs;

    const uint32_t bufferIndex = mb->getBufferIndex();
    const auto& vbs = mb->getGLVertexBuffers();
    const auto& ibs = mb->getGLIndexBuffers();
    const bool buffers = bufferIndex < vbs.size() && bufferIndex < ibs.size();
    tarvo2d::renderer::VertexBuffer* vertexBuffer = buffers ? vbs[bufferIndex] : nullptr;
    tarvo2d::renderer::IndexBuffer* indexBuffer = buffers ? ibs[bufferIndex] : nullptr;
    const auto firstIndex = static_cast<int32_t>(indexStart / 2);
    // The effect copies were confirmed (or set up) for this assembler by an
    // earlier frame; while no effect hash or assembler effect list has
    // changed anywhere since, they still hold.
    if (assembler != _layoutEffectsAssembler || tarvo2d::renderer::EffectLinks::version() != _layoutEffectsVersion) {
        for (std::size_t i = 0; i < _layoutSegments.size(); ++i) {
            LayoutSegment& segment = _layoutSegments[i];
            if (!_segments.keepsEffect(i, segment.key)) {
                const LayoutStep& first = _layoutSteps[segment.firstStep];
                _segments.applyEffect(i, segmentLookOf(effect, batchEnabled, premultipliedAlpha, first.blendMode,
                                                       first.texture, false));
                segment.key = _segments.keyAt(i);
            }
        }
        keepEffectsConfirmed();
    }
    for (std::size_t i = 0; i < _layoutSegments.size(); ++i) {
        const LayoutSegment& segment = _layoutSegments[i];
        assembler->setIA(i, vertexBuffer, indexBuffer, firstIndex + static_cast<int32_t>(segment.start),
                         static_cast<int32_t>(segment.count));
    }
    assembler->trimIA(_layoutSegments.size());
    return true;
}

void QZArmatureDisplay::keepEffectsConfirmed() {
    _layoutEffectsAssembler = assembler;
    _layoutEffectsVersion = tarvo2d::renderer::EffectLinks::version();
}

void QZArmatureDisplay::writeDebugBones() {
    if (debugBuffer == nullptr) {
        debugBuffer = new tarvo2d::middleware::IOTypedArray(se::Object::TypedArrayType::FLOAT32, kDebugBufferBytes,
                                                            false);
    }
    debugBuffer->reset();
    const std::vector<Bone*>& bones = armature->getBones();
    const uint64_t floats = 1 + static_cast<uint64_t>(bones.size()) * 4;
    // The check comes first, so an overflow in one frame does not follow
    // the later ones.
    if (floats * 4 > debugBuffer->getCapacity()) {
        debugBuffer->writeFloat32(0.0f);
        tarvo2d::log("Dragonbones debug data is too large,debug buffer has no space to put in it!!!!!!!!!!");
        tarvo2d::log("You can adjust MAX_DEBUG_BUFFER_SIZE in MiddlewareMacro");
        return;
    }
    debugBuffer->writeFloat32(static_cast<float>(bones.size() * 4));
    for (Bone* bone : bones) {
        float length = bone->getBoneData() != nullptr ? bone->getBoneData()->length : 0.0f;
        if (!(length >= 5.0f)) {
            length = 5.0f;
        }
        const Matrix& m = bone->globalTransformMatrix;
        debugBuffer->writeFloat32(m.tx);
        debugBuffer->writeFloat32(m.ty);
        debugBuffer->writeFloat32(m.a * length + m.tx);
        debugBuffer->writeFloat32(m.b * length + m.ty);
    }
}

}  // namespace dragonBones
