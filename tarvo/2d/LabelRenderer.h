// The native side of a script label: reads the label's configuration and
// layout records (script ArrayBuffers made by the binding's `init`), its
// `string` and `fontPath` script properties, lays the text out with a
// `LabelLayout` and hands one input assembler per atlas texture (and one per
// texture for the shadow) to its node's `CustomAssembler`.
//
// Ownership: the renderer holds the two record buffers it reads (rooted and
// counted script objects; their storage cannot move or shrink while held),
// the label component (one counted reference, kept alive by the renderer's
// script object), its node proxy and effect (retained; a native effect is
// drawn through a variant of it that the renderer makes). Its own script
// object is found through the native-object map at each render, never kept
// as a pointer. The content size a layout asks
// for is handed to the component's node after the render is done, so that
// the script it runs cannot pull the layout away mid-way.
//
// Needs: the script engine (records, properties, component), the TTF atlas
// cache, the middleware mesh buffers, the renderer's effects and assemblers.
// Threads: main thread only.
#pragma once

#include "2d/LabelLayout.h"
#include "2d/LabelLayoutInfo.h"
#include "base/Ref.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace se {
class Object;
}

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

class LabelRenderer : public Ref {
public:
    static constexpr int32_t kTextChanged = 1;
    static constexpr int32_t kFontChanged = 2;
    static constexpr int32_t kEffectChanged = 4;

    LabelRenderer() = default;
    ~LabelRenderer() override;

    // Holds the two record buffers (ArrayBuffers of at least 12 and 60
    // bytes; anything else is refused with false) and reads them in place.
    bool init(se::Object* config, se::Object* layout);
    // Keeps `component` (null drops it) with one counted reference; the
    // renderer's script object (when it has one) keeps it alive through its
    // property "__jsComponent".
    void setJsComponent(se::Object* component);
    // Null when none is kept or its script object is gone.
    se::Object* getJsComponent() const;
    // Takes an effect variant, or a native effect (drawn through a variant
    // of it that the renderer makes and keeps); null drops the effect. The
    // effect given is retained.
    void setEffect(renderer::EffectBase* effect);
    void bindNodeProxy(renderer::NodeProxy* node);
    // Reads `string` and `fontPath` from the renderer's script object and
    // draws (see the file comment).
    void render();
    // The same with the texts given (what `render` does after reading them).
    void renderWith(const std::string& text, const std::string& fontPath);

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
    void holdBuffer(se::Object*& slot, uint8_t*& data, se::Object* buffer);
    void createLayout(const std::string& text, const std::string& fontPath);
    void updateContent();
    void applyContentSize();

    std::unique_ptr<LabelLayout> _layout;
    std::unique_ptr<TextRenderGroup> _textGroup;
    std::unique_ptr<TextRenderGroup> _shadowGroup;
    se::Object* _component = nullptr;
    se::Object* _configObject = nullptr;
    se::Object* _layoutObject = nullptr;
    uint8_t* _configData = nullptr;
    uint8_t* _layoutData = nullptr;
    renderer::NodeProxy* _node = nullptr;
    renderer::EffectBase* _effect = nullptr;      // as given, retained
    renderer::EffectVariant* _variant = nullptr;  // what draws, retained
    bool _rendering = false;
    bool _hasPendingSize = false;
    float _pendingWidth = 0.0f;
    float _pendingHeight = 0.0f;
};

}  // namespace tarvo2d
