// Image decoding and encoding.
//
// `Image` turns the bytes of an image file into pixels the renderer can
// upload. It unwraps the engine's compressed container or gzip data,
// recognises the format by its leading bytes, decodes PNG, JPEG, TIFF and
// WebP into plain pixels, reads TGA files, and keeps the blocks of the GPU
// texture containers (PVR, PKM, DDS) as they are, described by a pixel
// format and a list of mipmap levels. It also writes RGB and RGBA images as
// PNG or JPEG files.
//
// Every reader checks each header field, size, row and level against the
// bytes present (sizes computed in 64 bits) and fails with one log line
// ("Image: ...") on malformed or truncated data, never touching memory
// outside the input or its own buffers.
//
// Needs: libpng, libjpeg, libtiff, libwebp, zlib (base/ZipUtils.h). It takes
// bytes and the GL target's capabilities (base/TextureContainers.h) from its
// caller; reading and writing files, and asking the GL configuration, is
// platform/ImageFiles.h.
// Threads: an Image is used by one thread at a time; decoding runs on the
// image loader's worker threads. The pixel-format table is built before
// `main` and only read afterwards, from any thread. Reference counting
// (`retain`, `release`) stays on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "base/Ref.h"

namespace tarvo2d {

struct TextureCapabilities;

class Image : public Ref {
public:
    // File format recognised by `detectFormat`. No format has the value 9.
    enum class Format {
        JPG = 0,
        PNG = 1,
        TIFF = 2,
        WEBP = 3,
        PVR = 4,
        ETC = 5,
        ETC2 = 6,
        DDS = 7,
        TGA = 8,
        UNKNOWN = 10,
    };

    // Layout of the decoded pixels (or compressed blocks).
    enum class PixelFormat {
        NONE = -1,
        BGRA8888 = 1,
        RGBA8888 = 2,
        RGB888 = 3,
        RGB565 = 4,
        A8 = 5,
        I8 = 6,
        AI88 = 7,
        RGBA4444 = 8,
        RGB5A1 = 9,
        PVRTC4 = 10,
        PVRTC4A = 11,
        PVRTC2 = 12,
        PVRTC2A = 13,
        ETC = 14,
        ETC2_RGB = 15,
        ETC2_RGBA = 16,
        S3TC_DXT1 = 17,
        S3TC_DXT3 = 18,
        S3TC_DXT5 = 19,
    };

    // How a pixel format goes to GL. 0xFFFFFFFF marks "no format / type"
    // (compressed uploads).
    struct PixelFormatInfo {
        uint32_t internalFormat = 0;
        uint32_t format = 0;
        uint32_t type = 0;
        int bpp = 0;
        bool compressed = false;
        bool alpha = false;
    };
    using PixelFormatInfoMap = std::map<PixelFormat, PixelFormatInfo>;

    // One mipmap level inside `data`.
    struct MipmapInfo {
        unsigned char* address = nullptr;
        int offset = 0;
        int len = 0;
    };
    static constexpr int kMaxMipmaps = 16;

    Image();
    ~Image() override;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Decodes `length` bytes (only read, never kept) of any supported file,
    // possibly wrapped in the compressed container or gzip, for a GL target
    // with the capabilities `caps`.
    bool initWithImageData(const unsigned char* bytes, ptrdiff_t length, const TextureCapabilities& caps);
    // The name the image was read from (kept as given).
    void setFilePath(const std::string& path) { _filePath = path; }

    // Copies width x height x 4 bytes of RGBA8888 pixels. False when width or
    // height is not positive, when `length` is below width x height x 4, or
    // when the copy cannot be allocated. `bitsPerComponent` is not used.
    bool initWithRawData(const unsigned char* bytes, ptrdiff_t length, int width, int height,
                         int bitsPerComponent, bool preMulti = false);

    // Encodes an uncompressed RGB888 or RGBA8888 image into `encoded` as the
    // file `path` names it: ".png" or ".jpg" (extension matched
    // case-insensitively); `toRGB` drops alpha for PNG. False, with a log
    // line naming the path, for any other image or extension.
    bool encodeForFile(const std::string& path, bool toRGB, std::string* encoded) const;

    unsigned char* getData() const { return _data; }
    ptrdiff_t getDataLen() const { return _dataLen; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    Format getFileType() const { return _fileType; }
    PixelFormat getRenderFormat() const { return _renderFormat; }
    int getNumberOfMipmaps() const { return _numberOfMipmaps; }
    const MipmapInfo* getMipmaps() const { return _mipmaps; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    const std::string& getFilePath() const { return _filePath; }

    // The renderFormat's row of the table; an all-zero row for formats
    // without one (none, PVRTC, ETC).
    const PixelFormatInfo& getPixelFormatInfo() const;
    int getBitPerPixel() const;
    bool hasAlpha() const;
    bool isCompressed() const;

    // The process-wide table (14 rows). Any thread; never modified.
    static const PixelFormatInfoMap& getPixelFormatInfoMap();
    // Row of `format`, or null when it has none. Never inserts.
    static const PixelFormatInfo* findPixelFormatInfo(PixelFormat format);

    // Recognises the format by the leading bytes; UNKNOWN otherwise.
    static Format detectFormat(const unsigned char* bytes, ptrdiff_t length);

    // Largest decoded pixel buffer any decoder allocates (default 1 GiB);
    // larger images fail. Any thread; affects decodes that start afterwards.
    static void setDecodeLimit(uint64_t bytes);
    static uint64_t getDecodeLimit();

    // Format readers; each answers false on malformed data. Public so that
    // the readers can be exercised alone.
    bool initWithPngData(const unsigned char* bytes, ptrdiff_t length);
    bool initWithJpgData(const unsigned char* bytes, ptrdiff_t length);
    bool initWithTiffData(const unsigned char* bytes, ptrdiff_t length);
    bool initWithWebpData(const unsigned char* bytes, ptrdiff_t length);
    // Texture containers (TextureContainers.cpp).
    bool initWithPVRData(const unsigned char* bytes, ptrdiff_t length, const TextureCapabilities& caps);
    bool initWithPVRv2Data(const unsigned char* bytes, ptrdiff_t length, const TextureCapabilities& caps);
    bool initWithPVRv3Data(const unsigned char* bytes, ptrdiff_t length, const TextureCapabilities& caps);
    bool initWithETCData(const unsigned char* bytes, ptrdiff_t length);
    bool initWithETC2Data(const unsigned char* bytes, ptrdiff_t length);
    bool initWithS3TCData(const unsigned char* bytes, ptrdiff_t length);
    bool initWithTGAData(const unsigned char* bytes, ptrdiff_t length);

private:
    bool decode(const unsigned char* bytes, ptrdiff_t length, const TextureCapabilities& caps);
    // Frees the pixels and clears the mipmap list.
    void freeData();
    // Allocates `bytes` for `_data` (within the decode limit); false on
    // failure with a log line naming `what`.
    bool allocateData(uint64_t bytes, const char* what);
    // Copies `count` bytes into a new `_data`.
    bool copyData(const unsigned char* bytes, uint64_t count, const char* what);
    bool encodePng(bool toRGB, std::string* out) const;
    bool encodeJpg(std::string* out) const;

    unsigned char* _data = nullptr;
    ptrdiff_t _dataLen = 0;
    int _width = 0;
    int _height = 0;
    Format _fileType = Format::UNKNOWN;
    PixelFormat _renderFormat = PixelFormat::NONE;
    MipmapInfo _mipmaps[kMaxMipmaps];
    int _numberOfMipmaps = 0;
    bool _hasPremultipliedAlpha = false;
    std::string _filePath;
};

}  // namespace tarvo2d
