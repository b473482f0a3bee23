#include "editor-support/dragonbones/model/TextureAtlasData.h"

namespace dragonBones {

void TextureAtlasData::onClear() {
    for (auto& pair : subTextures) {
        pair.second->returnToPool();
    }
    searchable = false;
    format = 0;
    width = 0;
    height = 0;
    scale = 1.0f;
    name.clear();
    imagePath.clear();
    subTextures.clear();
}

bool TextureAtlasData::addTexture(TextureData* value) {
    if (value == nullptr) {
        return false;
    }
    if (subTextures.count(value->name) != 0) {
        value->returnToPool();
        return false;
    }
    subTextures[value->name] = value;
    value->parent = this;
    return true;
}

TextureData* TextureAtlasData::getTexture(const std::string& textureName) const {
    auto it = subTextures.find(textureName);
    return it == subTextures.end() ? nullptr : it->second;
}

void TextureAtlasData::copyFrom(const TextureAtlasData& value) {
    if (&value == this) {
        return;
    }
    searchable = value.searchable;
    format = value.format;
    width = value.width;
    height = value.height;
    scale = value.scale;
    name = value.name;
    imagePath = value.imagePath;
    for (auto& pair : subTextures) {
        pair.second->returnToPool();
    }
    subTextures.clear();
    for (const auto& pair : value.subTextures) {
        TextureData* texture = createTexture();
        texture->copyFrom(*pair.second);
        texture->parent = this;  // the copies belong to this atlas
        subTextures[pair.first] = texture;
    }
}

void TextureData::onClear() {
    delete frame;
    rotated = false;
    name.clear();
    region.clear();
    parent = nullptr;
    frame = nullptr;
}

void TextureData::copyFrom(const TextureData& value) {
    if (&value == this) {
        return;
    }
    rotated = value.rotated;
    name = value.name;
    region = value.region;
    parent = value.parent;
    if (value.frame != nullptr) {
        if (frame == nullptr) {
            frame = createRectangle();
        }
        *frame = *value.frame;
    } else {
        delete frame;
        frame = nullptr;
    }
}

}  // namespace dragonBones
