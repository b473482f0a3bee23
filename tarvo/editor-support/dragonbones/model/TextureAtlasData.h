// Texture atlases: one image with named sub-textures (region, rotation,
// untrimmed frame), and the engine classes that bind an atlas to a
// middleware texture and give each sub-texture a sprite frame.
//
// Ownership: an atlas owns its sub-textures (returned with it); an engine
// atlas holds one reference to its texture, an engine sub-texture one to its
// sprite frame. Threads: main thread only.
#pragma once

#include <map>
#include <string>

#include "editor-support/middleware/MiddlewareTypes.h"
#include "editor-support/dragonbones/core/BaseObject.h"
#include "editor-support/dragonbones/geom/Geometry.h"

namespace dragonBones {

class TextureData;

class TextureAtlasData : public BaseObject {
public:
    bool searchable = false;
    int format = 0;
    unsigned width = 0;
    unsigned height = 0;
    float scale = 1.0f;
    std::string name;
    std::string imagePath;
    std::map<std::string, TextureData*> subTextures;

    virtual TextureData* createTexture() const = 0;
    // Stores the texture under its name unless the name is taken; a rejected
    // texture is returned to its pool (answers false).
    virtual bool addTexture(TextureData* value);
    TextureData* getTexture(const std::string& textureName) const;
    void copyFrom(const TextureAtlasData& value);

protected:
    void onClear() override;
};

class TextureData : public BaseObject {
public:
    static Rectangle* createRectangle() { return new Rectangle(); }

    bool rotated = false;
    std::string name;
    Rectangle region;
    Rectangle* frame = nullptr;
    TextureAtlasData* parent = nullptr;

    void copyFrom(const TextureData& value);
    Rectangle* getRegion() { return &region; }
    Rectangle* getFrame() const { return frame; }
    // Takes ownership of `value`; the rectangle held before is deleted.
    void setFrame(Rectangle* value) {
        if (value != frame) {
            delete frame;
            frame = value;
        }
    }
    TextureAtlasData* getParent() const { return parent; }
    void setParent(TextureAtlasData* value) { parent = value; }

protected:
    void onClear() override;
};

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
