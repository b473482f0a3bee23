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

TextureData* QZTextureAtlasData::createTexture() const {
    return BaseObject::borrowObject<QZTextureData>();
}

void QZTextureAtlasData::onClear() {
    TextureAtlasData::onClear();
    tarvo2d::safeRelease(renderTexture);
    renderTexture = nullptr;
}

void QZTextureAtlasData::setRenderTexture(tarvo2d::middleware::Texture2D* value) {
    if (value == renderTexture) {
        return;
    }
    tarvo2d::middleware::Texture2D* previous = renderTexture;
    renderTexture = value;
    if (value != nullptr) {
        value->retain();
        for (auto& pair : subTextures) {
            auto* texture = static_cast<QZTextureData*>(pair.second);
            if (texture->spriteFrame != nullptr) {
                continue;
            }
            const float width = texture->rotated ? texture->region.height : texture->region.width;
            const float height = texture->rotated ? texture->region.width : texture->region.height;
            const tarvo2d::Rect rect(texture->region.x, texture->region.y, width, height);
            texture->spriteFrame = tarvo2d::middleware::SpriteFrame::createWithTexture(
                value, rect, texture->rotated, tarvo2d::Vec2(0.0f, 0.0f), tarvo2d::Size(width, height));
            texture->spriteFrame->retain();
        }
    } else {
        for (auto& pair : subTextures) {
            auto* texture = static_cast<QZTextureData*>(pair.second);
            tarvo2d::safeRelease(texture->spriteFrame);
            texture->spriteFrame = nullptr;
        }
    }
    // The replaced texture's reference is given back (frames made from it
    // keep it alive through their own references).
    tarvo2d::safeRelease(previous);
}

void QZTextureData::onClear() {
    TextureData::onClear();
    tarvo2d::safeRelease(spriteFrame);
    spriteFrame = nullptr;
}

}  // namespace dragonBones
