// The native side of a script label: reads the label's configuration and
// layout records (ArrayBuffers made by the binding's `init`, held in typed
// array slots), lays out the text and font path it is given with a
// `LabelLayout` and hands one input assembler per atlas texture (and one per
// texture for the shadow) to its node's `CustomAssembler`.
//
// Ownership: the renderer holds the two record buffers it reads (rooted and
// counted; their storage cannot move or shrink while held), its component
// (retained; the script bindings keep the label component's script object
// behind it), its node proxy and effect (retained; a native effect is drawn
// through a variant of it that the renderer makes). The content size a
// layout asks for is handed to the component after the render is done, so
// that whatever it runs cannot pull the layout away mid-way.
//
// Needs: the TTF atlas cache, the middleware mesh buffers, the renderer's
// effects, assemblers and typed-array slots.
// Threads: main thread only.
#pragma once

#include "2d/LabelLayout.h"
#include "2d/LabelLayoutInfo.h"
#include "base/Ref.h"
#include "renderer/scene/TypedArraySlot.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo2d {

namespace middleware {
class MeshBuffer;
}

namespace renderer {
class CustomAssembler;
class EffectBase;
class EffectVariant;
class NodeProxy;
class Texture2D;
}  // namespace renderer

// The label's configuration record: 12 little-endian bytes.
#pragma pack(push, 1)
struct LabelRendererConfig {
    int32_t updateFlags = -1;  // 1 text, 2 font or size, 4 effect
    float fontSize = 20.0f;
    float fontSizeRetina = 0.0f;
};
#pragma pack(pop)
static_assert(sizeof(LabelRendererConfig) == 12, "the configuration record is 12 bytes");

// The quads of one atlas texture: 20-byte vertices (x, y, u, v, colour),
// four per quad, and the indices of the quads seen so far (kept across
// resets).
class TextRenderGroupItem {
public:
    static constexpr int kDirtyVertices = 1;
    static constexpr int kDirtyIndices = 2;
    // Quads one item draws (16-bit indices).
    static constexpr uint32_t kMaxQuads = 65532 / 4;

    explicit TextRenderGroupItem(renderer::Texture2D* texture);
    virtual ~TextRenderGroupItem();
    TextRenderGroupItem(const TextRenderGroupItem&) = delete;
    TextRenderGroupItem& operator=(const TextRenderGroupItem&) = delete;

    // Adds a quad; false (nothing added) when the item is full.
    bool addQuad(const LabelRect& rect, const LabelRect& uv, LabelColor4B color, bool italic);
    // Indices for quads not indexed yet, then both buffers uploaded.
    void upload();
    void reset();

    renderer::Texture2D* getTexture() const { return _texture; }
    middleware::MeshBuffer* getMeshBuffer() const { return _buffer.get(); }
    uint32_t getQuadCount() const { return _quadCount; }
    uint32_t getIndexedQuads() const { return _indexedQuads; }
    int getDirtyFlags() const { return _dirty; }

private:
    std::unique_ptr<middleware::MeshBuffer> _buffer;
    renderer::Texture2D* _texture;  // retained
    uint32_t _quadCount = 0;
    uint32_t _indexedQuads = 0;
    int _dirty = -1;
};

class TextRenderGroup {
public:
    TextRenderGroup() = default;
    TextRenderGroup(const TextRenderGroup&) = delete;
    TextRenderGroup& operator=(const TextRenderGroup&) = delete;

    // `uv` in atlas pixels (v down), normalised by the frame size given.
    void addRect(renderer::Texture2D* texture, const LabelRect& rect, const LabelRect& uv,
                 float frameWidth, float frameHeight, LabelColor4B color, bool italic);
    // Fills input assemblers from `index` (one per item with quads) and
    // answers the next free index.
    size_t fill(renderer::CustomAssembler* assembler, size_t index, renderer::EffectVariant* effect);
    void reset();

    size_t itemCount() const { return _order.size(); }
    const TextRenderGroupItem* item(size_t i) const { return i < _order.size() ? _order[i] : nullptr; }

private:
    std::unordered_map<renderer::Texture2D*, std::unique_ptr<TextRenderGroupItem>> _items;
    std::vector<TextRenderGroupItem*> _order;  // first use order: stable draw order
};

// What a label reports its content size to (the bindings make one around
// the label component's script object).
class LabelComponent : public Ref {
public:
    // The size the last layout asked for; called after the render is done,
    // with the component retained for the call.
    virtual void setContentSize(float width, float height) = 0;

protected:
    LabelComponent() = default;
};

class LabelRenderer : public Ref {
public:
    static constexpr int32_t kTextChanged = 1;
    static constexpr int32_t kFontChanged = 2;
    static constexpr int32_t kEffectChanged = 4;

    LabelRenderer() = default;
    ~LabelRenderer() override;

    // Takes over the two record buffers (ArrayBuffers of at least 12 and 60
    // bytes; anything else is refused with false and both slots are left
    // as they are) and reads them in place. The slots get the records held
    // before.
    bool init(renderer::TypedArraySlot& config, renderer::TypedArraySlot& layout);
    // Keeps `component` retained (null drops it).
    void setComponent(LabelComponent* component);
    LabelComponent* getComponent() const { return _component; }
    // Takes an effect variant, or a native effect (drawn through a variant
    // of it that the renderer makes and keeps); null drops the effect. The
    // effect given is retained.
    void setEffect(renderer::EffectBase* effect);
    void bindNodeProxy(renderer::NodeProxy* node);
    // Lays out (when the update flags or a missing layout ask for it) and
    // draws `text` in the font at `fontPath`; nothing without records, an
    // effect, a text or a font path. The component is told a new content
    // size at the end (and may run script then).
    void render(const std::string& text, const std::string& fontPath);

    LabelRendererConfig* getConfig() const;
    LabelLayoutInfo* getLayoutInfo() const;
    const LabelLayout* getLayout() const { return _layout.get(); }
    // The variant the label draws with (the one given, or the one made for a
    // native effect); null when none.
    renderer::EffectVariant* getEffect() const { return _variant; }
    renderer::NodeProxy* getNodeProxy() const { return _node; }
    const TextRenderGroup* getTextGroup() const { return _textGroup.get(); }
    const TextRenderGroup* getShadowGroup() const { return _shadowGroup.get(); }

private:
    void createLayout(const std::string& text, const std::string& fontPath);
    void updateContent();
    void applyContentSize();

    std::unique_ptr<LabelLayout> _layout;
    std::unique_ptr<TextRenderGroup> _textGroup;
    std::unique_ptr<TextRenderGroup> _shadowGroup;
    LabelComponent* _component = nullptr;  // retained
    renderer::TypedArraySlot _configRecord;
    renderer::TypedArraySlot _layoutRecord;
    renderer::NodeProxy* _node = nullptr;
    renderer::EffectBase* _effect = nullptr;      // as given, retained
    renderer::EffectVariant* _variant = nullptr;  // what draws, retained
    bool _rendering = false;
    bool _hasPendingSize = false;
    float _pendingWidth = 0.0f;
    float _pendingHeight = 0.0f;
};

}  // namespace tarvo2d
