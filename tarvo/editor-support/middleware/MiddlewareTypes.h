// The texture and atlas-region types the skeletal-animation runtimes
// exchange with script: `middleware::Texture2D` names a renderer texture by
// the script's real texture index and forwards texture-parameter changes to
// a callback (the script binding's); `SpriteFrame` is a region of one.
//
// Needs: base/Ref, renderer/gfx/Texture2D. Threads: main thread only.
#pragma once

#include "base/Ref.h"
#include "math/Geometry.h"
#include "math/Vec2.h"
#include "renderer/gfx/Texture2D.h"

#include <cstdint>
#include <functional>

namespace tarvo2d {
namespace middleware {

class Texture2D : public Ref {
public:
    using TexParamCallback = std::function<void(int index, int minFilter, int magFilter, int wrapS, int wrapT)>;

    Texture2D() = default;
    ~Texture2D() override;

    int32_t getPixelsWide() const { return _pixelsWide; }
    void setPixelsWide(int32_t wide) { _pixelsWide = wide; }
    int32_t getPixelsHigh() const { return _pixelsHigh; }
    void setPixelsHigh(int32_t high) { _pixelsHigh = high; }
    int32_t getRealTextureIndex() const { return _realTextureIndex; }
    void setRealTextureIndex(int32_t index) { _realTextureIndex = index; }

    // Retains the new texture and releases the old one.
    void setNativeTexture(renderer::Texture2D* texture);
    renderer::Texture2D* getNativeTexture() const { return _texture; }
    // The GL name of the native texture; 0 without one.
    int32_t getNativeHandle() const { return _texture != nullptr ? static_cast<int32_t>(_texture->getHandle()) : 0; }

    void setTexParamCallback(TexParamCallback callback) { _texParamCallback = std::move(callback); }
    // Calls the callback with (real texture index, the four values) when set.
    void setTexParameters(int minFilter, int magFilter, int wrapS, int wrapT);

private:
    int32_t _pixelsWide = 0;
    int32_t _pixelsHigh = 0;
    int32_t _realTextureIndex = 0;
    TexParamCallback _texParamCallback;
    renderer::Texture2D* _texture = nullptr;
};

class SpriteFrame : public Ref {
public:
    // New autoreleased frames; the texture is retained.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                          const Vec2& offset, const Size& originalSize);
    ~SpriteFrame() override;

    Texture2D* getTexture() const { return _texture; }
    // Retains the new texture and releases the old one.
    void setTexture(Texture2D* texture);
    const Rect& getRect() const { return _rect; }
    bool isRotated() const { return _rotated != 0; }
    const Vec2& getOffset() const { return _offset; }
    const Size& getOriginalSize() const { return _originalSize; }

private:
    SpriteFrame() = default;

    Rect _rect;
    int32_t _rotated = 0;
    Vec2 _offset;
    Size _originalSize;
    Texture2D* _texture = nullptr;
};

}  // namespace middleware
}  // namespace tarvo2d
