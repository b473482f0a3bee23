// Texture atlases: one image with named sub-textures (region, rotation,
// untrimmed frame). The engine's atlas and sub-texture classes are in
// engine/QZTextureAtlasData.h.
//
// Ownership: an atlas owns its sub-textures (returned with it). Display
// records and slots borrow them; when an atlas gives its sub-textures back
// (it is cleared, or copies another atlas), every display record and slot
// that points at one of them lets go of it first, so nothing outside the
// pools points into a pool. Threads: main thread only.
#pragma once

#include <map>
#include <string>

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

private:
    // Returns the sub-textures to their pool once nothing shows them.
    void releaseSubTextures();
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

}  // namespace dragonBones
