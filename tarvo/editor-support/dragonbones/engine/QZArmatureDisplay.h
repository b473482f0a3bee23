// The engine side of a real-time DragonBones armature: the armature's proxy
// (events, lifecycle hooks) and the writer of its triangles into the shared
// middleware mesh buffer. Output is split into render segments wherever the
// texture or blend mode changes or a GPU buffer pair fills up; each segment
// is one input-assembler range of the node's custom assembler with its own
// copy of the display's effect. Bones can also be drawn as a debug line list
// into a script-visible float array.
//
// Ownership: reference counted. The engine factory retains a display once
// for the armature it builds (`retainForArmature`); the armature's clear
// hook calls `dbClear`, which drops that reference. The display retains its
// node proxy, effect and attach utility; the armature is borrowed.
// Needs: the middleware manager and mesh buffers, the renderer's node proxy,
// custom assembler and effect variants.
// Threads: main thread only.
//
// Frame cache (the kept layout). A frame must draw exactly what the same
// state draws when written from scratch (`setLayoutKeeping(false)`).
// - Kept: the last full write as a list of steps (each visible slot: drawn,
//   shown without drawing, or opening a child armature), the armatures it
//   passed with their layout versions and parent slots, the segments (first
//   index, count, effect-copy key) and the counts of vertices and indices.
//   Vertex positions, uvs and indices are never kept: a kept frame writes
//   them again from the slots' matrices and arrays.
// - Marked by the inputs themselves: each armature's layout version moves
//   (`Armature::markLayoutChanged`, `LayoutField` in Slot.h and QZSlot.h)
//   when a slot's visibility, blend mode, child armature, vertex or index
//   count or world-vertex array changes, when the draw order is sorted or a
//   slot added, when the slots' arrays are packed (they move), and when the
//   armature goes back to its pool.
// - Compared when read, every kept frame: the outermost armature; every
//   armature's version and parent slot; every slot's texture, that
//   texture's GL texture and GL handle, its colour and the opacity passed
//   down; the display's premultiplied flag, batching and effect hash; the
//   room in the mesh buffer; and, while the assembler or the program-wide
//   effect-links count has changed, every effect copy by identity and key.
// - Effect copies: a segment's key is the key of its whole look
//   (`tarvo2d::middleware::lookKey`: effect hash, batching, premultiplied
//   flag, blend mode and factors, texture handle and GL texture), which
//   only an equal look shares. A copy is reused, by this display or by a new
//   one on the same node, only while its hash is that key; the fields the
//   key came from are the ones compared above (effect hash, batching and
//   premultiplied flag of the display, blend mode by the layout version,
//   texture, GL texture and handle per step), never a packed key.
// - A slot whose texture or GL texture is missing draws nothing, in either
//   path.
// Anything else a kept frame would read must join one of these lists.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/engine/QZSlot.h"
#include "editor-support/middleware/SegmentWriter.h"
#include "editor-support/middleware/TypedArrayPool.h"
#include "math/Color.h"
#include "math/Vec2.h"

namespace tarvo2d {
namespace renderer {
class CustomAssembler;
class EffectVariant;
class NodeProxy;
class Texture2D;
}  // namespace renderer
namespace middleware {
class MeshBuffer;
}  // namespace middleware
}  // namespace tarvo2d

namespace dragonBones {

class RealTimeAttachUtil;

class QZArmatureDisplay : public tarvo2d::Ref, public virtual IArmatureProxy {
public:
    // Floats of the bone debug array (409600 bytes).
    static constexpr uint32_t kDebugBufferBytes = 409600;
    // A slot with more vertices than a 16-bit index reaches is not drawn.
    static constexpr uint32_t kMaxSlotVertices = 65535;

    // A new display (count 1) in the autorelease pool.
    static QZArmatureDisplay* create();

    QZArmatureDisplay() = default;
    ~QZArmatureDisplay() override;

    // IArmatureProxy.
    bool hasDBEventListener(const std::string& type) const override;
    void dispatchDBEvent(const std::string& type, EventObject* value) override;
    void addDBEventListener(const std::string& type, const std::function<void(EventObject*)>& listener) override;
    void removeDBEventListener(const std::string& type, const std::function<void(EventObject*)>& listener) override;
    // Takes the armature only when this display is its proxy.
    void dbInit(Armature* value) override;
    // Forgets the armature and releases the attach utility's nodes; drops
    // the armature's reference on this display when it holds one. A later
    // call does nothing.
    void dbClear() override;
    void dbUpdate() override {}
    void dbRender() override;
    void dispose(bool disposeProxy = true) override;
    Armature* getArmature() const override { return armature; }
    Animation* getAnimation() const override { return armature != nullptr ? armature->getAnimation() : nullptr; }
    uint32_t getRenderOrder() const override;

    // Called by the factory: one reference held on behalf of the armature.
    void retainForArmature();

    void bindNodeProxy(tarvo2d::renderer::NodeProxy* node);
    void setEffect(tarvo2d::renderer::EffectVariant* value);
    void setAttachUtil(RealTimeAttachUtil* value);
    void setColor(const tarvo2d::Color4B& value);
    void setBatchEnabled(bool enabled) { batchEnabled = enabled; }
    void setDebugBonesEnabled(bool enabled) { debugBonesEnabled = enabled; }
    void setOpacityModifyRGB(bool value) { premultipliedAlpha = value; }
    void setDBEventCallback(const std::function<void(EventObject*)>& callback) { eventCallback = callback; }
    // Off: every frame is written from scratch and every effect copy set up
    // again, keeping nothing from earlier frames (what a kept frame must
    // equal). On by default.
    void setLayoutKeeping(bool enabled) { _keepLayout = enabled; }
    // How many frames, program-wide, were drawn from a kept layout.
    static uint64_t keptFramesDrawn();
    // The bone debug array, or null before the first debug drawing.
    se::Object* getDebugData() const;
    // The display of the outermost armature (this one when not nested).
    QZArmatureDisplay* getRootDisplay();
    tarvo2d::Vec2 convertToRootSpace(const tarvo2d::Vec2& point) const;

    tarvo2d::renderer::NodeProxy* getNodeProxy() const { return nodeProxy; }
    tarvo2d::renderer::EffectVariant* getEffect() const { return effect; }
    RealTimeAttachUtil* getAttachUtil() const { return attachUtil; }

    bool debugBonesEnabled = false;
    Armature* armature = nullptr;
    std::map<std::string, bool> listenerTypes;
    tarvo2d::middleware::IOTypedArray* debugBuffer = nullptr;
    tarvo2d::Color4F tintColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool batchEnabled = false;
    bool premultipliedAlpha = false;
    std::function<void(EventObject*)> eventCallback;
    tarvo2d::renderer::NodeProxy* nodeProxy = nullptr;
    tarvo2d::renderer::EffectVariant* effect = nullptr;
    tarvo2d::renderer::CustomAssembler* assembler = nullptr;
    RealTimeAttachUtil* attachUtil = nullptr;

private:
    // The kept layout (see "Frame cache" above): the last full write as a
    // list of steps, in the order it took them (a child armature's steps end
    // with a closing step). While it holds, a frame walks the steps, writes
    // only the vertex and index bytes and sets the input assemblers from the
    // kept ranges.
    enum class StepKind : uint8_t { Shown, Drawn, Child, ChildEnd };
    struct LayoutStep {
        QZSlot* slot = nullptr;
        StepKind kind = StepKind::Shown;
        // Drawn: the vertex colour and what it came from besides the
        // display's tint, node opacity and premultiplied flag.
        uint8_t color[4] = {0, 0, 0, 0};
        int blendMode = 0;
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        uint32_t colorFrom = 0;
        uint32_t opacityFrom = 0;
        // Drawn: the slot's arrays (they move only with a layout change).
        const SlotVertex* localVertices = nullptr;
        const uint16_t* indices = nullptr;
        // The middleware texture the slot reached, its GL texture and that
        // one's handle (outside the runtime, so compared each frame).
        tarvo2d::middleware::Texture2D* texture = nullptr;
        tarvo2d::renderer::Texture2D* nativeTexture = nullptr;
        int64_t textureId = 0;
    };
    struct LayoutArmature {
        Armature* armature = nullptr;
        uint64_t version = 0;
        // The slot showing it (null for the outermost), which the steps
        // bring up to date before the armature's own slots.
        Slot* parent = nullptr;
    };
    // What every slot's vertex colour depends on at the display.
    struct ColorInputs {
        uint32_t tint[4] = {0, 0, 0, 0};
        uint32_t nodeAlpha = 0;
        bool premultiplied = false;
        bool operator==(const ColorInputs& other) const;
    };
    // A segment of the kept layout: its first index after the display's
    // first, its index count, the key of its look (what its effect copy
    // carries) and its first step.
    struct LayoutSegment {
        uint32_t start = 0;
        uint32_t count = 0;
        double key = 0.0;
        std::size_t firstStep = 0;
    };

    // `shownBy` is the slot whose child armature `value` is (null for the
    // outermost).
    void writeArmature(Armature* value, QZSlot* shownBy, float parentOpacity, int depth);
    // Writes the kept steps at the given buffer positions; false at the
    // first slot whose texture differs (nothing of that slot written).
    bool writeKeptSteps(uint8_t* vertices, uint16_t* indices, uint32_t base, float nodeAlpha, bool colorsKept);
    ColorInputs colorInputs(float nodeAlpha) const;
    // The whole display through the kept layout; false (and the write
    // positions back where they were) when it no longer fits.
    bool renderKeptLayout(tarvo2d::middleware::MeshBuffer* mb);
    // Notes that every segment's effect copy in the assembler is the one
    // this display set up, with its key, as of now.
    void keepEffectsConfirmed();
    void writeDebugBones();

    tarvo2d::middleware::SegmentWriter _writer;
    tarvo2d::middleware::AssemblerSegments _segments;

    std::vector<LayoutStep> _layoutSteps;
    std::vector<LayoutArmature> _layoutArmatures;
    std::vector<LayoutSegment> _layoutSegments;
    uint32_t _layoutVertices = 0;
    uint32_t _layoutIndices = 0;
    uint32_t _layoutIndexStart = 0;
    double _layoutEffectHash = 0.0;
    ColorInputs _layoutColorInputs;
    // The assembler and effect count at which the effect copies were last
    // confirmed.
    const tarvo2d::renderer::CustomAssembler* _layoutEffectsAssembler = nullptr;
    uint64_t _layoutEffectsVersion = 0;
    bool _layoutBatch = false;
    bool _layoutPremultiplied = false;
    bool _layoutKept = false;
    // False when a child armature's parent was not the slot showing it.
    bool _layoutParentsHold = true;

    bool _keepLayout = true;
    bool _armatureRetained = false;
    bool _oversizeLogged = false;
};

// The GL blend factors of a slot blend mode.
void blendFactorsOf(int blendMode, bool premultipliedAlpha, uint16_t* src, uint16_t* dst);
// The look of a segment of `blendMode` and `texture` for the one segment
// writer: the effect hash, batching, premultiplied flag, blend mode and
// factors and the texture, each whole (its copy's key is worked out from
// all of them); `force` sets every copy up again whatever its key. Shared
// by the real-time and the cached display.
tarvo2d::middleware::SegmentLook segmentLookOf(const tarvo2d::renderer::EffectVariant* effect, bool batchEnabled,
                                               bool premultipliedAlpha, int blendMode,
                                               tarvo2d::middleware::Texture2D* texture, bool force);

}  // namespace dragonBones
