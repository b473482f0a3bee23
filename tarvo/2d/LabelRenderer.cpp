/*
 * Draws a label laid out by `LabelLayout` through a node's custom assembler. `LabelRenderer` holds
 * the config and layout records that `init` swaps in. On `render` it rebuilds the layout when the
 * font or effect flag is set, or sets the string again when the text flag is set, and then
 * `updateContent` turns the rows into quads. The shadow group is filled first and the text group
 * after it. Each `TextRenderGroup` keeps one `TextRenderGroupItem` per atlas texture, in the order
 * first seen; each item writes its quads into its own mesh buffer, uploads vertices and
 * incrementally built indices, and `fill` gives every non-empty item one assembler slot with an
 * effect variant copied from the renderer's. A content size reported by the layout is held and
 * applied only after rendering ends.
 */
#include "2d/LabelRenderer.h"

#include "editor-support/middleware/MeshBuffer.h"
#include "platform/Log.h"
#include "renderer/core/Effect.h"
#include "renderer/core/TechniqueParameter.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

#include <cmath>
#include <cstring>

namespace tarvo2d {

using renderer::CustomAssembler;
using renderer::EffectVariant;
using renderer::TechniqueParameter;
using renderer::Texture2D;

// ---- TextRenderGroupItem ------------------------------------------------------

namespace {

// x, y, u and v as four floats plus the colour as four bytes, in the order that `addQuad` writes
// them.
constexpr uint32_t kVertexBytes = 20;
constexpr uint32_t kQuadVertexBytes = kVertexBytes * 4;
// Two triangles per quad, as six 16-bit indices.
constexpr uint32_t kQuadIndexBytes = 6 * 2;

}  // namespace

// The texture is retained for the item's lifetime and released in the destructor.
TextRenderGroupItem::TextRenderGroupItem(Texture2D* texture)
    : _buffer(new middleware::MeshBuffer(middleware::VF_XYUVC, 384, 128)), _texture(texture) {
    if (_texture != nullptr) {
        _texture->retain();
    }
}

TextRenderGroupItem::~TextRenderGroupItem() {
    if (_texture != nullptr) {
        _texture->release();
    }
}

bool TextRenderGroupItem::addQuad(const LabelRect& rect, const LabelRect& uv, LabelColor4B color, bool italic) {
    // `addRect` ignores this result, so quads past the cap are not drawn.
    if (_quadCount >= kMaxQuads) {
        return false;
    }
    middleware::IOBuffer& vb = _buffer->getVertexIO();
    // Room first: a long label grows the buffer instead of losing quads.
    const uint32_t offset = _quadCount * kQuadVertexBytes;
    if (vb.getCapacity() < offset + kQuadVertexBytes) {
        // Grows to the next multiple of 1024 above the need: the first quad needs 80 bytes and
        // gets 1024.
        vb.resize(((offset + kQuadVertexBytes) / 1024 + 1) * 1024, true);
    }
    // Each quad writes its own slot from its offset, so after `reset` new quads overwrite the old
    // vertices in place.
    vb.setCurPos(offset);
    LabelVertex corners[4];
    labelQuadVertices(rect, uv, italic, corners);
    uint32_t packed = 0;
    // The colour's four bytes go into the vertex as they lie in memory: red, green, blue, alpha.
    std::memcpy(&packed, &color, 4);
    for (const LabelVertex& v : corners) {
        vb.writeFloat32(v.x);
        vb.writeFloat32(v.y);
        vb.writeFloat32(v.u);
        vb.writeFloat32(v.v);
        vb.writeUint32(packed);
    }
    ++_quadCount;
    _dirty |= kDirtyVertices;
    return true;
}

void TextRenderGroupItem::upload() {
    middleware::IOBuffer& ib = _buffer->getIndexIO();
    // The index pattern depends only on the slot number, so indices are written only for slots
    // beyond those written before. With 3 slots indexed and 5 quads, slots 3 and 4 are written
    // from byte 36.
    if (_indexedQuads < _quadCount) {
        const uint32_t needed = _quadCount * kQuadIndexBytes;
        if (ib.getCapacity() < needed) {
            ib.resize((needed / 1024 + 1) * 1024, true);
        }
        ib.setCurPos(_indexedQuads * kQuadIndexBytes);
        for (uint32_t i = _indexedQuads; i < _quadCount; ++i) {
            const uint16_t base = static_cast<uint16_t>(i * 4);
            // Triangles (0, 1, 2) and (1, 3, 2) over the top-left, top-right, bottom-left,
            // bottom-right order of `labelQuadVertices`.
            const uint16_t indices[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                         static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 3),
                                         static_cast<uint16_t>(base + 2)};
            for (uint16_t index : indices) {
                ib.writeUint16(index);
            }
        }
        _indexedQuads = _quadCount;
        _dirty |= kDirtyIndices;
    }
    // The vertex cursor follows the quads written this time; the indices of
    // every quad slot seen so far stay valid.
    _buffer->getVertexIO().setCurPos(_quadCount * kQuadVertexBytes);
    ib.setCurPos(_indexedQuads * kQuadIndexBytes);
    // Only the parts marked dirty are sent; a `reset` marks both.
    if (_dirty & kDirtyVertices) {
        _buffer->uploadVB();
    }
    if (_dirty & kDirtyIndices) {
        _buffer->uploadIB();
    }
    _dirty = 0;
}

void TextRenderGroupItem::reset() {
    _buffer->getVertexIO().setCurPos(0);
    _quadCount = 0;
    // −1 sets every dirty bit. `_indexedQuads` is kept, since the indices already written stay
    // valid for the same slots.
    _dirty = -1;
}

// ---- TextRenderGroup --------------------------------------------------------

void TextRenderGroup::addRect(Texture2D* texture, const LabelRect& rect, const LabelRect& uv, float frameWidth,
                              float frameHeight, LabelColor4B color, bool italic) {
    // Zero or NaN frame sizes are refused, as they would break the division into normalised
    // texture coordinates below.
    if (texture == nullptr || !(frameWidth > 0.0f) || !(frameHeight > 0.0f)) {
        return;
    }
    // The map is keyed by texture pointer; `_order` keeps the first-seen order so that `fill`
    // assigns slots the same way each time.
    auto found = _items.find(texture);
    if (found == _items.end()) {
        auto item = std::make_unique<TextRenderGroupItem>(texture);
        _order.push_back(item.get());
        found = _items.emplace(texture, std::move(item)).first;
    }
    // Atlas pixels become 0–1: uv.x 64 in a 512-wide frame gives 0.125.
    const LabelRect normalised{uv.x / frameWidth, uv.y / frameHeight, uv.width / frameWidth,
                               uv.height / frameHeight};
    found->second->addQuad(rect, normalised, color, italic);
}

// Gives each non-empty item the next assembler slot from `index` and returns the first slot left
// unused; it stops early when the assembler yields no slot.
size_t TextRenderGroup::fill(CustomAssembler* assembler, size_t index, EffectVariant* effect) {
    for (TextRenderGroupItem* item : _order) {
        if (item->getQuadCount() == 0) {
            continue;
        }
        item->upload();
        middleware::MeshBuffer* mesh = item->getMeshBuffer();
        const uint32_t bufferIndex = mesh->getBufferIndex();
        // An item whose buffer index has no GL buffers is skipped without using up a slot.
        if (bufferIndex >= mesh->getGLVertexBuffers().size() || bufferIndex >= mesh->getGLIndexBuffers().size()) {
            continue;
        }
        if (assembler->updateIA(index) == nullptr) {
            break;
        }
        assembler->updateIABuffer(index, mesh->getGLVertexBuffers()[bufferIndex],
                                  mesh->getGLIndexBuffers()[bufferIndex]);
        // Draws six indices per quad from the start, so slots indexed for earlier, longer texts
        // stay unused.
        assembler->updateIARange(index, 0, static_cast<int32_t>(item->getQuadCount() * 6));
        // The slot's existing variant is kept. It is copied again only when its first pass's
        // defines key differs from the renderer's, or when the slot has no variant at all.
        auto* current = dynamic_cast<EffectVariant*>(assembler->getEffect(index));
        if (current == nullptr) {
            auto* made = new EffectVariant();
            made->copy(effect);
            assembler->updateEffect(index, made);
            made->release();
            current = made;
        } else {
            const auto& mine = current->getPasses();
            const auto& theirs = effect->getPasses();
            const bool differs = mine.empty() != theirs.empty() ||
                                 (!mine.empty() && mine.at(0)->getDefinesKey() != theirs.at(0)->getDefinesKey());
            if (differs) {
                current->copy(effect);
            }
        }
        // Each slot samples the atlas texture of its own item.
        current->setProperty("texture", TechniqueParameter("texture", TechniqueParameter::TEXTURE_2D,
                                                           static_cast<renderer::Texture*>(item->getTexture())));
        ++index;
    }
    return index;
}

void TextRenderGroup::reset() {
    for (TextRenderGroupItem* item : _order) {
        item->reset();
    }
}

// ---- LabelRenderer -------------------------------------------------------------

LabelRenderer::~LabelRenderer() {
    // The layout goes first because it borrows the layout record, which `_layoutRecord` holds and
    // which is cleared below.
    _layout.reset();
    // No script runs here (this may be a collection's finalizer): the
    // component only gives its references back.
    if (_component != nullptr) {
        _component->release();
        _component = nullptr;
    }
    _configRecord.clear();
    _layoutRecord.clear();
    if (_node != nullptr) {
        _node->release();
    }
    if (_variant != nullptr) {
        _variant->release();
    }
    if (_effect != nullptr) {
        _effect->release();
    }
}

bool LabelRenderer::init(renderer::TypedArraySlot& config, renderer::TypedArraySlot& layout) {
    // Records smaller than the structs are refused, and the records held so far stay in place.
    if (config.bytes() < sizeof(LabelRendererConfig) || layout.bytes() < sizeof(LabelLayoutInfo)) {
        log("LabelRenderer: the records must be ArrayBuffers of %zu and %zu bytes", sizeof(LabelRendererConfig),
            sizeof(LabelLayoutInfo));
        return false;
    }
    // A layout reads the old record: it goes with it.
    _layout.reset();
    // Swapping hands the previously held records back to the caller's slots.
    _configRecord.swap(config);
    _layoutRecord.swap(layout);
    return true;
}

LabelRendererConfig* LabelRenderer::getConfig() const {
    return reinterpret_cast<LabelRendererConfig*>(_configRecord.data());
}

LabelLayoutInfo* LabelRenderer::getLayoutInfo() const {
    return reinterpret_cast<LabelLayoutInfo*>(_layoutRecord.data());
}

void LabelRenderer::setComponent(LabelComponent* component) {
    tarvo2d::assignRetained(_component, component);
}

void LabelRenderer::setEffect(renderer::EffectBase* effect) {
    // Setting the same effect again only raises the flag.
    if (effect != _effect) {
        // The new one is held before the old goes (the old may own it).
        if (effect != nullptr) {
            effect->retain();
        }
        // An `EffectVariant` passed in serves as both `_effect` and `_variant`, so it is retained
        // twice, matching the two releases.
        EffectVariant* variant = dynamic_cast<EffectVariant*>(effect);
        if (variant != nullptr) {
            variant->retain();
        } else if (auto* native = dynamic_cast<renderer::Effect*>(effect)) {
            // A variant of the native effect, as its groups copy from
            // (the effect itself is kept alive by `_effect`).
            variant = new EffectVariant(native);
        }
        if (_variant != nullptr) {
            _variant->release();
        }
        if (_effect != nullptr) {
            _effect->release();
        }
        _effect = effect;
        _variant = variant;
    }
    if (LabelRendererConfig* cfg = getConfig()) {
        // The flag makes the next `render` rebuild the layout and the groups.
        cfg->updateFlags |= kEffectChanged;
    }
}

void LabelRenderer::bindNodeProxy(renderer::NodeProxy* node) {
    tarvo2d::assignRetained(_node, node);
}

void LabelRenderer::render(const std::string& text, const std::string& fontPath) {
    LabelRendererConfig* cfg = getConfig();
    // `_rendering` refuses a nested render, and the retain keeps this object alive if something
    // during the render drops its last reference.
    if (_rendering || cfg == nullptr || _variant == nullptr || text.empty() || fontPath.empty()) {
        return;
    }
    retain();
    _rendering = true;
    if (!_layout) {
        createLayout(text, fontPath);
        // A fresh layout already reflects the current font and effect, so those flags are cleared;
        // content is then produced only if the text flag is also set.
        cfg->updateFlags &= ~(kFontChanged | kEffectChanged);
    }
    if (cfg->updateFlags & (kFontChanged | kEffectChanged)) {
        _layout.reset();
        createLayout(text, fontPath);
        updateContent();
    } else if (cfg->updateFlags & kTextChanged) {
        if (_layout && _layout->isInitialised()) {
            _layout->setString(text, true);
        }
        updateContent();
    }
    // Every flag is cleared, including any raised during this render.
    cfg->updateFlags = 0;
    _rendering = false;
    // Applied after `_rendering` is cleared, so a render started from the component's code is not
    // refused.
    applyContentSize();
    release();
}

void LabelRenderer::createLayout(const std::string& text, const std::string& fontPath) {
    LabelRendererConfig* cfg = getConfig();
    LabelLayoutInfo* info = getLayoutInfo();
    if (cfg == nullptr || info == nullptr) {
        return;
    }
    _layout = std::make_unique<LabelLayout>();
    // The layout calls this while it runs inside a render, so the size is only stored here and
    // applied later by `applyContentSize`.
    _layout->setContentSizeCallback([this](float w, float h) {
        _hasPendingSize = true;
        _pendingWidth = w;
        _pendingHeight = h;
    });
    _textGroup = std::make_unique<TextRenderGroup>();
    // The shadow group exists only if shadowBlur was at least 0 when the layout was created;
    // turning the shadow on later needs a new layout.
    _shadowGroup.reset();
    if (info->shadowBlur >= 0) {
        _shadowGroup = std::make_unique<TextRenderGroup>();
    }
    // NaN or infinite sizes are passed as 0.
    const float fontSize = std::isfinite(cfg->fontSize) ? cfg->fontSize : 0.0f;
    const float retina = std::isfinite(cfg->fontSizeRetina) ? cfg->fontSizeRetina : 0.0f;
    // The result is not checked: a font that fails leaves a layout with no rows, and
    // `updateContent` then returns early.
    _layout->init(fontPath, text, fontSize, retina, info);
}

void LabelRenderer::updateContent() {
    if (!_layout || _variant == nullptr || _node == nullptr) {
        return;
    }
    auto* assembler = dynamic_cast<CustomAssembler*>(_node->getAssembler());
    if (assembler == nullptr) {
        return;
    }
    const LabelLayoutInfo* info = getLayoutInfo();
    // The assembler and the text group are reset before the empty check, so a layout without rows
    // clears what was drawn.
    assembler->reset();
    _textGroup->reset();
    const auto& rows = _layout->getRows();
    if (rows.empty()) {
        return;
    }
    if (_shadowGroup) {
        _shadowGroup->reset();
    }
    assembler->setUseModel(true);
    const auto& atlasPtr = _layout->getAtlas();
    FontAtlas* atlas = atlasPtr ? atlasPtr->getFontAtlas() : nullptr;
    if (atlas == nullptr) {
        return;
    }
    const float frameW = static_cast<float>(atlas->getFrameWidth());
    const float frameH = static_cast<float>(atlas->getFrameHeight());
    // Both positions (including row and shadow offsets) and sizes are multiplied by the shrink
    // scale, which is 1 unless the overflow mode is shrink.
    const float shrink = _layout->getShrinkScale();
    const auto place = [&](TextRenderGroup* group, float dx, float dy, LabelColor4B color) {
        for (const LabelRow& row : rows) {
            if (row.ignored) {
                continue;
            }
            for (const LabelQuad& quad : row.quads) {
                if (quad.dropped) {
                    continue;
                }
                FontAtlasFrame* frame = atlas->getFrame(quad.frameIndex);
                Texture2D* texture = frame != nullptr ? frame->getTexture() : nullptr;
                const LabelRect rect{(quad.rect.x + row.offsetX + dx) * shrink,
                                     (quad.rect.y + row.offsetY + dy) * shrink, quad.rect.width * shrink,
                                     quad.rect.height * shrink};
                group->addRect(texture, rect, quad.texRect, frameW, frameH, color, info->italic != 0);
            }
        }
    };
    size_t index = 0;
    size_t shadowEnd = 0;
    // The shadow is filled first so that it takes the lower slots and is drawn beneath the text;
    // `shadowEnd` marks where its slots end.
    if (_shadowGroup && info->shadowBlur >= 0) {
        place(_shadowGroup.get(), info->shadowX, info->shadowY, info->shadowColor);
        index = _shadowGroup->fill(assembler, 0, _variant);
        shadowEnd = index;
    }
    place(_textGroup.get(), 0.0f, 0.0f, info->color);
    const size_t end = _textGroup->fill(assembler, index, _variant);
    // The outline size is set on every slot. Shadow slots use the shadow colour as their outline
    // colour, so an outlined shadow stays one colour.
    const float outline = std::isfinite(info->outlineSize) ? info->outlineSize : 0.0f;
    for (size_t i = 0; i < end; ++i) {
        renderer::EffectBase* effect = assembler->getEffect(i);
        if (effect == nullptr) {
            continue;
        }
        effect->setProperty("outlineSize", TechniqueParameter("outlineSize", TechniqueParameter::FLOAT, &outline, 1));
        if (outline > 0.0f) {
            const LabelColor4B c = i < shadowEnd ? info->shadowColor : info->outlineColor;
            // Bytes become 0–1: 255 gives 1.0 and 128 gives about 0.502.
            const float rgba[4] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
            effect->setProperty("outlineColor", TechniqueParameter("outlineColor", TechniqueParameter::COLOR4, rgba, 1));
        }
    }
}

void LabelRenderer::applyContentSize() {
    if (!_hasPendingSize) {
        return;
    }
    // Cleared before calling out, so a nested call does not apply the same size twice.
    _hasPendingSize = false;
    if (_component == nullptr) {
        return;
    }
    // What the component runs may replace or drop it.
    LabelComponent* component = _component;
    // Retained so that `setContentSize` cannot destroy the component while it is running.
    component->retain();
    component->setContentSize(_pendingWidth, _pendingHeight);
    component->release();
}

}  // namespace tarvo2d
