/*
 * Out-of-line members of the script-facing texture and sprite-frame types. Each holds one retained
 * texture, swapped through assignRetained and released in its destructor, and the texture forwards
 * parameter changes to its callback.
 */
#include "editor-support/middleware/MiddlewareTypes.h"

namespace tarvo2d {
namespace middleware {

Texture2D::~Texture2D() { safeRelease(_texture); }

void Texture2D::setNativeTexture(renderer::Texture2D* texture) {
    assignRetained(_texture, texture);
}

void Texture2D::setTexParameters(int minFilter, int magFilter, int wrapS, int wrapT) {
    if (_texParamCallback) {
        // Without a callback the four values are dropped; the real texture index tells the
        // callback which script texture they are for.
        _texParamCallback(_realTextureIndex, minFilter, magFilter, wrapS, wrapT);
    }
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
    // No rotation, zero offset, and the rect's own size as the original size.
    return createWithTexture(texture, rect, false, Vec2(0.0f, 0.0f), rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                            const Vec2& offset, const Size& originalSize) {
    auto* frame = new SpriteFrame();
    frame->_rect = rect;
    frame->_rotated = rotated ? 1 : 0;
    frame->_offset = offset;
    frame->_originalSize = originalSize;
    frame->setTexture(texture);
    // Handed back autoreleased: a caller that keeps the frame must retain it.
    frame->autorelease();
    return frame;
}

SpriteFrame::~SpriteFrame() { safeRelease(_texture); }

void SpriteFrame::setTexture(Texture2D* texture) {
    assignRetained(_texture, texture);
}

}  // namespace middleware
}  // namespace tarvo2d
