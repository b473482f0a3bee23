/*
 * Uploads 2D textures. `init` creates the GL name and passes the options to `update`. `update`
 * copies the options into the texture's fields, then uploads each given mip level through
 * `setImage`, applies filters and wraps in `setTexInfo`, and may generate mipmaps. `setImage` and
 * `setSubImage` pick an unpack alignment, check the data length against it, set the pixel store
 * state through GLStateCache, and call the plain or compressed GL upload. Each public upload binds
 * the texture on unit 0 and afterwards asks the current device to restore its recorded binding for
 * that unit.
 */
#include "renderer/gfx/Texture2D.h"

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/GLDispatch.h"
#include "renderer/gfx/GLStateCache.h"

#include <algorithm>

namespace tarvo2d {
namespace renderer {

namespace {

bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint32_t levelSize(uint32_t size, uint32_t level) {
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such levels are treated as
    // size 0, and every level is clamped to at least 1. For example, 100 at level 3 gives 12, and
    // at level 7 gives 1.
    const uint32_t shifted = level >= 32 ? 0 : size >> level;
    return std::max<uint32_t>(1, shifted);
}

}  // namespace

Texture2D::Texture2D() = default;
Texture2D::~Texture2D() = default;

size_t Texture2D::imageBytes(uint32_t width, uint32_t height, GLenum format, GLenum type,
                             int alignment) {
    const int pixel = GLStateCache::pixelBytes(format, type);
    // A pixel size of zero or less marks an unknown format/type pair, and the zero result lets
    // `checkLength` tell that apart from a real size.
    if (pixel <= 0) {
        return 0;
    }
    if (width == 0 || height == 0) {
        return 0;
    }
    const size_t align = alignment > 0 ? static_cast<size_t>(alignment) : 1;
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(pixel);
    // Each row except the last is padded to the alignment. With 3-byte pixels, width 5, height 4
    // and alignment 4, the row is 15 bytes, the stride is 16, and the total is 16*3+15 = 63.
    const size_t stride = (row + align - 1) / align * align;
    return stride * (height - 1) + row;
}

size_t Texture2D::compressedBlockBytes(GLenum format) {
    switch (format) {
        case 0x83F0:  // S3TC DXT1 RGB
        case 0x83F1:  // S3TC DXT1 RGBA
        case 0x8D64:  // ETC1 RGB8
        case 0x9274:  // ETC2 RGB8
        case 0x9275:  // ETC2 SRGB8
        case 0x9276:  // ETC2 RGB8 punch-through alpha
        case 0x9277:  // ETC2 SRGB8 punch-through alpha
        case 0x9270:  // EAC R11
        case 0x9271:  // EAC signed R11
            return 8;
        case 0x83F2:  // S3TC DXT3
        case 0x83F3:  // S3TC DXT5
        case 0x9278:  // ETC2 RGBA8
        case 0x9279:  // ETC2 SRGB8 alpha8
        case 0x9272:  // EAC RG11
        case 0x9273:  // EAC signed RG11
            return 16;
        case 0x8C00:  // PVRTC 4bpp RGB
        case 0x8C01:  // PVRTC 2bpp RGB
        case 0x8C02:  // PVRTC 4bpp RGBA
        case 0x8C03:  // PVRTC 2bpp RGBA
            return 32;
        default:
            // An unlisted format counts as one byte.
            return 1;
    }
}

bool Texture2D::init(DeviceGraphics* device, Options& options) {
    if (!Texture::init(device)) {
        return false;
    }
    _target = GL_TEXTURE_2D;
    if (_glID == 0) {
        gl().GenTextures(1, &_glID);
    }
    // With no images, one empty entry is added so that `update` still allocates level 0 storage. A
    // null data pointer passes `checkLength` as storage only. This changes the caller's `options`.
    if (options.images.empty()) {
        options.images.push_back(Image{});
    }
    update(options);
    return true;
}

void Texture2D::update(Options& options) {
    _width = options.width;
    _height = options.height;
    _anisotropy = options.anisotropy;
    _minFilter = options.minFilter;
    _magFilter = options.magFilter;
    _mipFilter = options.mipFilter;
    _wrapS = options.wrapS;
    _wrapT = options.wrapT;
    _glFormat = options.glFormat;
    _glInternalFormat = options.glInternalFormat;
    _glType = options.glType;
    _compressed = options.compressed;
    _bpp = options.bpp;
    _hasMipmap = options.hasMipmap;

    const size_t count = options.images.size();
    bool genMipmaps = options.hasMipmap;
    // With two or more images, the caller supplies the whole mip chain, so nothing is generated.
    if (count >= 2) {
        genMipmaps = false;
        const uint32_t larger = std::max<uint32_t>(_width, _height);
        const size_t shift = count - 1;
        // The last level must be 1x1. For 256x128 with 9 images, 256>>8 = 1 passes. A wrong chain
        // is only logged, and the upload still goes ahead.
        const uint32_t last = shift >= 32 ? 0 : larger >> shift;
        if (last != 1) {
            gfxLog("E/renderer (86): texture-2d mipmap is invalid, should have a 1x1 mipmap.\n");
        }
    }
    const bool isPot = isPowerOfTwo(_width) && isPowerOfTwo(_height);

    // Uploads go to unit 0, which is why the device is told to restore unit 0 afterwards.
    gl().ActiveTexture(GL_TEXTURE0);
    gl().BindTexture(GL_TEXTURE_2D, _glID);
    for (size_t i = 0; i < count; ++i) {
        ImageOption image;
        image.data = options.images[i].data;
        image.length = options.images[i].length;
        image.level = static_cast<uint32_t>(i);
        image.width = static_cast<uint16_t>(levelSize(_width, image.level));
        image.height = static_cast<uint16_t>(levelSize(_height, image.level));
        image.flipY = options.flipY;
        image.premultiplyAlpha = options.premultiplyAlpha;
        setImage(image);
    }
    // Filters are applied after every level is uploaded and before mipmap generation.
    setTexInfo();
    // Mipmaps are generated only for power-of-two sizes with a single image given.
    if (isPot && genMipmaps) {
        gl().Hint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
        gl().GenerateMipmap(GL_TEXTURE_2D);
    }
    if (DeviceGraphics* device = DeviceGraphics::current()) {
        device->restoreTexture(0);
    }
}

void Texture2D::updateImage(const ImageOption& option) {
    gl().ActiveTexture(GL_TEXTURE0);
    gl().BindTexture(GL_TEXTURE_2D, _glID);
    setImage(option);
    if (DeviceGraphics* device = DeviceGraphics::current()) {
        device->restoreTexture(0);
    }
}

void Texture2D::updateSubImage(const SubImageOption& option) {
    gl().ActiveTexture(GL_TEXTURE0);
    gl().BindTexture(GL_TEXTURE_2D, _glID);
    setSubImage(option);
    if (DeviceGraphics* device = DeviceGraphics::current()) {
        device->restoreTexture(0);
    }
}

int Texture2D::unpackAlignmentFor(uint32_t width, bool applies) const {
    // Compressed data, an unknown bpp, or a caller passing false for `applies` all keep byte
    // alignment.
    if (!applies || _compressed || _bpp == 0) {
        return 1;
    }
    // The alignment is the largest of 8, 4 or 2 that divides the row bytes. Width 6 at 32 bpp
    // gives 24 bytes and alignment 8. Width 5 at 24 bpp gives 15 bytes and alignment 1.
    const uint32_t rowBytes = width * _bpp / 8;
    if (rowBytes % 8 == 0) return 8;
    if (rowBytes % 4 == 0) return 4;
    if (rowBytes % 2 == 0) return 2;
    return 1;
}

bool Texture2D::checkLength(uint32_t length, const uint8_t* data, uint32_t width,
                            uint32_t height, int alignment, uint32_t level) const {
    if (data == nullptr) {
        return true;  // storage only
    }
    size_t needed = 0;
    if (_compressed) {
        // For compressed data, the length only has to cover one block of the internal format.
        needed = compressedBlockBytes(_glInternalFormat);
    } else {
        needed = imageBytes(width, height, _glFormat, _glType, alignment);
        // Zero is accepted only for an empty image. Otherwise it means the format/type pair is
        // unknown, and the level is skipped.
        if (needed == 0 && width != 0 && height != 0) {
            gfxLog("E/renderer (%d): Unknown pixel format 0x%x or type 0x%x, level %u not uploaded\n",
                   __LINE__, _glFormat, _glType, level);
            return false;
        }
    }
    if (length < needed) {
        gfxLog("E/renderer (%d): Image data of level %u too short: %u bytes, %zu needed\n",
               __LINE__, level, length, needed);
        return false;
    }
    return true;
}

void Texture2D::setImage(const ImageOption& image) {
    // The alignment chosen here is used both for the length check and for GL_UNPACK_ALIGNMENT, so
    // the bytes checked match the bytes GL reads.
    const int alignment = unpackAlignmentFor(image.width, _hasMipmap);
    if (!checkLength(image.length, image.data, image.width, image.height, alignment,
                     image.level)) {
        // A failed check uploads nothing and leaves the pixel store state untouched.
        return;
    }
    GLStateCache::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    GLStateCache::pixelStorei(GLStateCache::kUnpackFlipYWebGL, image.flipY);
    GLStateCache::pixelStorei(GLStateCache::kUnpackPremultiplyAlphaWebGL, image.premultiplyAlpha);
    if (_compressed) {
        gl().CompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(image.level),
                                  _glInternalFormat, image.width, image.height, 0,
                                  static_cast<GLsizei>(image.length), image.data);
    } else {
        // The upload passes whatever pointer `preprocessPixels` returns rather than the caller's
        // bytes.
        const GLStateCache::UploadPixels upload = GLStateCache::preprocessPixels(
            _glFormat, _glType, image.width, image.height, alignment, image.length, image.data);
        gl().TexImage2D(GL_TEXTURE_2D, static_cast<GLint>(image.level),
                        static_cast<GLint>(_glInternalFormat), image.width, image.height, 0,
                        _glFormat, _glType, upload.data());
    }
}

void Texture2D::setSubImage(const SubImageOption& image) {
    // Sub-image uploads compute the alignment from the negated mipmap flag, so the result differs
    // from `setImage` for the same texture.
    const int alignment = unpackAlignmentFor(image.width, !_hasMipmap);
    if (!checkLength(image.length, image.data, image.width, image.height, alignment,
                     image.level)) {
        return;
    }
    GLStateCache::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    GLStateCache::pixelStorei(GLStateCache::kUnpackFlipYWebGL, image.flipY);
    GLStateCache::pixelStorei(GLStateCache::kUnpackPremultiplyAlphaWebGL, image.premultiplyAlpha);
    if (_compressed) {
        gl().CompressedTexSubImage2D(GL_TEXTURE_2D, image.level, image.x, image.y, image.width,
                                     image.height, _glFormat,
                                     static_cast<GLsizei>(image.length), image.data);
    } else {
        const GLStateCache::UploadPixels upload = GLStateCache::preprocessPixels(
            _glFormat, _glType, image.width, image.height, alignment, image.length, image.data);
        gl().TexSubImage2D(GL_TEXTURE_2D, image.level, image.x, image.y, image.width,
                           image.height, _glFormat, _glType, upload.data());
    }
}

void Texture2D::setTexInfo() {
    // Power-of-two status is taken from the base size, not from the level being uploaded.
    const bool isPot = isPowerOfTwo(_width) && isPowerOfTwo(_height);
    if (!isPot && (_wrapS != GL_CLAMP_TO_EDGE || _wrapT != GL_CLAMP_TO_EDGE)) {
        gfxLog("W/renderer (270): WebGL1 doesn't support all wrap modes with NPOT textures\n");
        // The clamped wrap modes are written back into the fields, so `getWrapS` and `getWrapT`
        // report what GL actually holds.
        _wrapS = GL_CLAMP_TO_EDGE;
        _wrapT = GL_CLAMP_TO_EDGE;
    }
    // A mip filter is used only when the texture has mipmaps; otherwise the 255 value picks a
    // plain filter.
    uint8_t mip = _hasMipmap ? _mipFilter : kNoMipFilter;
    if (!isPot && mip != kNoMipFilter) {
        gfxLog("W/renderer (278): NPOT textures do not support mipmap filter\n");
        mip = kNoMipFilter;
    }
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                       static_cast<GLint>(glFilter(static_cast<uint8_t>(_minFilter), mip)));
    // Magnification never uses mip levels, so it is always passed the 255 value.
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                       static_cast<GLint>(glFilter(static_cast<uint8_t>(_magFilter), kNoMipFilter)));
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, _wrapS);
    gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, _wrapT);
}

}  // namespace renderer
}  // namespace tarvo2d
