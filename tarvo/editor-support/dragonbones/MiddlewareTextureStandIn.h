// STAND-IN for the middleware texture and sprite-frame handles of the scene
// side (tarvo2d::middleware::Texture2D, tarvo2d::middleware::SpriteFrame),
// which another issue builds. Only what the DragonBones atlases use is here:
// reference counting, the pixel size, and a sprite frame that keeps its own
// reference to its texture. When the scene side lands, this header is
// replaced by an include of the real one; nothing else names these classes.
//
// Threads: main thread only.
#pragma once

#include "base/Ref.h"

namespace tarvo2d {
namespace middleware {

class Texture2D : public Ref {
public:
    Texture2D(int pixelsWide = 0, int pixelsHigh = 0, int realTextureIndex = 0)
        : _pixelsWide(pixelsWide), _pixelsHigh(pixelsHigh), _realTextureIndex(realTextureIndex) {}
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    int getRealTextureIndex() const { return _realTextureIndex; }

private:
    int _pixelsWide;
    int _pixelsHigh;
    int _realTextureIndex;
};

struct FrameRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};
struct FrameSize {
    float width = 0.0f, height = 0.0f;
};
struct FrameOffset {
    float x = 0.0f, y = 0.0f;
};

class SpriteFrame : public Ref {
public:
    // A new autoreleased frame holding its own reference to `texture`.
    static SpriteFrame* createWithTexture(Texture2D* texture, const FrameRect& rect, bool rotated,
                                          const FrameOffset& offset, const FrameSize& originalSize) {
        auto* frame = new SpriteFrame(texture, rect, rotated, offset, originalSize);
        frame->autorelease();
        return frame;
    }
    ~SpriteFrame() override { safeRelease(_texture); }
    Texture2D* getTexture() const { return _texture; }
    const FrameRect& getRect() const { return _rect; }
    bool isRotated() const { return _rotated; }
    const FrameOffset& getOffset() const { return _offset; }
    const FrameSize& getOriginalSize() const { return _originalSize; }

private:
    SpriteFrame(Texture2D* texture, const FrameRect& rect, bool rotated, const FrameOffset& offset,
                const FrameSize& originalSize)
        : _texture(texture), _rect(rect), _rotated(rotated), _offset(offset), _originalSize(originalSize) {
        safeRetain(_texture);
    }
    Texture2D* _texture;
    FrameRect _rect;
    bool _rotated;
    FrameOffset _offset;
    FrameSize _originalSize;
};

}  // namespace middleware
}  // namespace tarvo2d
