// The engine's texture atlas and sub-texture: an atlas bound to a middleware
// texture, each sub-texture with a sprite frame cut from it.
//
// Ownership: an engine atlas holds one reference to its texture, an engine
// sub-texture one to its sprite frame. Threads: main thread only.
#pragma once

#include "editor-support/dragonbones/model/TextureAtlasData.h"
#include "editor-support/middleware/MiddlewareTypes.h"

namespace dragonBones {

class QZTextureAtlasData : public TextureAtlasData {
    BIND_CLASS_TYPE_A(QZTextureAtlasData);

public:
    TextureData* createTexture() const override;
    // Binds the atlas to `value` (one reference held) and gives every
    // sub-texture without one a sprite frame; null drops the frames. A
    // replaced texture's reference is given back.
    void setRenderTexture(tarvo2d::middleware::Texture2D* value);
    tarvo2d::middleware::Texture2D* getRenderTexture() const { return renderTexture; }

    tarvo2d::middleware::Texture2D* renderTexture = nullptr;

protected:
    void onClear() override;
};

class QZTextureData : public TextureData {
    BIND_CLASS_TYPE_A(QZTextureData);

public:
    tarvo2d::middleware::SpriteFrame* spriteFrame = nullptr;

protected:
    void onClear() override;
};

}  // namespace dragonBones
