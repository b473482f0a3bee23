/*
 * Gives engine texture atlases a middleware texture and each of their sub-textures a sprite frame
 * cut from it. setRenderTexture keeps one reference to the bound texture and one per frame it
 * creates. onClear on the atlas and on each sub-texture gives those references back when the
 * objects return to their pools.
 */
#include "editor-support/dragonbones/engine/QZTextureAtlasData.h"

namespace dragonBones {

TextureData* QZTextureAtlasData::createTexture() const {
    // Sub-textures come from the pool as QZTextureData; setRenderTexture relies on that when it
    // casts each entry of subTextures.
    return BaseObject::borrowObject<QZTextureData>();
}

void QZTextureAtlasData::onClear() {
    TextureAtlasData::onClear();
    tarvo2d::safeRelease(renderTexture);
    renderTexture = nullptr;
}

void QZTextureAtlasData::setRenderTexture(tarvo2d::middleware::Texture2D* value) {
    // Rebinding the same texture returns at once, so no frames are made again and the reference
    // count is unchanged.
    if (value == renderTexture) {
        return;
    }
    // The old texture is kept aside and released only at the end, after the new one has been
    // retained.
    tarvo2d::middleware::Texture2D* previous = renderTexture;
    renderTexture = value;
    if (value != nullptr) {
        value->retain();
        for (auto& pair : subTextures) {
            auto* texture = static_cast<QZTextureData*>(pair.second);
            // A sub-texture that already has a frame keeps it, even when that frame was cut from
            // an earlier texture.
            if (texture->spriteFrame != nullptr) {
                continue;
            }
            // Rotated regions swap their sides: a 40×100 region that is rotated gives a 100×40
            // rect and frame size.
            const float width = texture->rotated ? texture->region.height : texture->region.width;
            const float height = texture->rotated ? texture->region.width : texture->region.height;
            const tarvo2d::Rect rect(texture->region.x, texture->region.y, width, height);
            texture->spriteFrame = tarvo2d::middleware::SpriteFrame::createWithTexture(
                value, rect, texture->rotated, tarvo2d::Vec2(0.0f, 0.0f), tarvo2d::Size(width, height));
            // This is the sub-texture's single reference to its frame; it is released by
            // QZTextureData::onClear or by binding null.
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
