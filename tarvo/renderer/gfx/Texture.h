// GL textures of the graphics device: the common texture record and its
// upload options.
// Threads: main (GL context) thread only.
#pragma once

#include "base/LiveSet.h"
#include "renderer/gfx/GraphicsHandle.h"

#include <vector>

namespace tarvo2d {
namespace renderer {

class Texture : public RenderTarget {
public:
    enum class Filter : uint8_t { NEAREST = 0, LINEAR = 1 };
    // Mip filter value meaning "no mipmap filtering".
    static constexpr uint8_t kNoMipFilter = 255;

    // One mip level's bytes, borrowed from the caller for the upload and
    // never written: flipping and premultiplying work on a copy.
    struct Image {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
    };

    // Texture description for `Texture2D::init` and `update`; zero-cost
    // defaults, callers set what differs.
    struct Options {
        std::vector<Image> images;  // entry i is mip level i
        uint32_t anisotropy = 1;
        uint32_t glInternalFormat = GL_RGBA;
        uint32_t glFormat = GL_RGB;
        uint32_t glType = GL_UNSIGNED_BYTE;
        uint16_t width = 4;
        uint16_t height = 4;
        uint8_t bpp = 0;
        uint16_t wrapS = GL_CLAMP_TO_EDGE;
        uint16_t wrapT = GL_CLAMP_TO_EDGE;
        Filter minFilter = Filter::LINEAR;
        Filter magFilter = Filter::LINEAR;
        uint8_t mipFilter = static_cast<uint8_t>(Filter::LINEAR);
        bool hasMipmap = false;
        bool flipY = false;
        bool premultiplyAlpha = false;
        bool compressed = false;
    };

    // One whole mip level.
    struct ImageOption {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        uint32_t level = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        bool flipY = false;
        bool premultiplyAlpha = false;
    };

    // A rectangle of one mip level.
    struct SubImageOption {
        uint32_t length = 0;
        uint16_t x = 0;
        uint16_t y = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        const uint8_t* data = nullptr;
        uint8_t level = 0;
        bool flipY = false;
        bool premultiplyAlpha = false;
    };

    ~Texture() override;

    // False when `device` is null. The device is not kept: GL objects
    // belong to the GL context, and after an upload the device in service
    // binds back what it recorded.
    bool init(DeviceGraphics* device);

    uint32_t getTarget() const { return _target; }
    uint16_t getWidth() const { return _width; }
    uint16_t getHeight() const { return _height; }
    bool isAlphaAtlas() const { return _alphaAtlas; }
    void setAlphaAtlas(bool value) { _alphaAtlas = value; }

    uint16_t getWrapS() const { return _wrapS; }
    uint16_t getWrapT() const { return _wrapT; }
    bool hasMipmap() const { return _hasMipmap; }
    uint32_t getAnisotropy() const { return _anisotropy; }

    // The GL minification/magnification filter for a filter and mip filter
    // (255 = none); unknown values are logged and give a linear filter.
    static GLenum glFilter(uint8_t filter, uint8_t mipFilter);

protected:
    Texture() = default;

    uint32_t _anisotropy = 1;
    uint32_t _target = 0;
    uint16_t _wrapS = GL_REPEAT;
    uint16_t _wrapT = GL_REPEAT;
    uint16_t _width = 4;
    uint16_t _height = 4;
    uint8_t _bpp = 0;
    Filter _minFilter = Filter::LINEAR;
    Filter _magFilter = Filter::LINEAR;
    uint8_t _mipFilter = static_cast<uint8_t>(Filter::LINEAR);
    uint32_t _glInternalFormat = 0;
    uint32_t _glFormat = 0;
    uint32_t _glType = 0;
    bool _hasMipmap = false;
    bool _compressed = false;
    bool _alphaAtlas = false;
};

}  // namespace renderer
}  // namespace tarvo2d
