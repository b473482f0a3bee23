// 2D texture of the graphics device: mip-level uploads with the WebGL
// pixel-store emulation (flip-Y, premultiplied alpha) and sampling parameters.
// Threads: main (GL context) thread only.
#pragma once

#include "renderer/gfx/Texture.h"

namespace tarvo2d {
namespace renderer {

class Texture2D : public Texture {
public:
    Texture2D();
    ~Texture2D() override;

    // Creates the GL texture and uploads `options` (the device is borrowed).
    // With no images, one empty level-0 image is appended to the caller's
    // options. False when the device is null.
    bool init(DeviceGraphics* device, Options& options);
    // Takes the description and uploads every image as a mip level. Image
    // bytes are read, never written (flipY and premultiplyAlpha work on a
    // copy); data shorter than the level needs is refused with a log line.
    void update(Options& options);
    // Uploads one whole level.
    void updateImage(const ImageOption& option);
    // Uploads a rectangle of one level.
    void updateSubImage(const SubImageOption& option);

    // Bytes GL reads for one level of `width` x `height` pixels of
    // (format, type) rows aligned to `alignment`; 0 when unknown.
    static size_t imageBytes(uint32_t width, uint32_t height, GLenum format, GLenum type,
                             int alignment);
    // The smallest data block a compressed upload of `format` takes.
    static size_t compressedBlockBytes(GLenum format);

private:
    int unpackAlignmentFor(uint32_t width, bool applies) const;
    void setImage(const ImageOption& image);
    void setSubImage(const SubImageOption& image);
    bool checkLength(uint32_t length, const uint8_t* data, uint32_t width, uint32_t height,
                     int alignment, uint32_t level) const;
    void setTexInfo();
};

}  // namespace renderer
}  // namespace tarvo2d
