/*
 * Recognises and loads texture containers (PVR versions 2 and 3, PKM with ETC1 or ETC2, DDS with
 * S3TC, and TGA) into an Image. Each initWith...Data method checks the header against the byte
 * count and maps the container's pixel code to an Image::PixelFormat. PVR methods then check the
 * format against TextureCapabilities through devicePixelFormatInfo. The pixel bytes are copied
 * with copyData, and PVR and DDS record each mipmap level as an offset into that copy; pvrBlocks
 * and pvrLevelSize size PVR levels and layPvrLevels walks their chain. A failure after a
 * successful copy calls freeData; TGA files are decoded by readTga and the Image takes its buffer.
 */
#include "base/TextureContainers.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/StringUtils.h"
#include "base/TGAlib.h"
#include "base/Log.h"

namespace tarvo2d {

namespace {

using PF = Image::PixelFormat;

uint32_t readLE32(const unsigned char* p) {
    // Assembled byte by byte, so reads work at any alignment and on any host byte order.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t readLE64(const unsigned char* p) {
    return uint64_t(readLE32(p)) | (uint64_t(readLE32(p + 4)) << 32);
}

uint32_t readBE32(const unsigned char* p) {
    // PKM fields and the PVR version 3 magic are big-endian.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t readBE16(const unsigned char* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// --- PVR version 2 ---------------------------------------------------------

struct PvrV2Format {
    // The low byte of the header word at offset 16.
    uint32_t pixelType;
    PF format;
};
// PVR version 2 pixel-type codes; a code not in the table is refused.
constexpr PvrV2Format kPvrV2Formats[] = {
    {0x10, PF::RGBA4444}, {0x11, PF::RGB5A1}, {0x12, PF::RGBA8888}, {0x13, PF::RGB565},
    {0x15, PF::RGB888},   {0x16, PF::I8},     {0x17, PF::AI88},     {0x18, PF::PVRTC2A},
    {0x19, PF::PVRTC4A},  {0x1A, PF::BGRA8888}, {0x1B, PF::A8},
};
// Also needs caps.supportsBGRA8888.
constexpr uint32_t kPvrV2TypeBGRA8888 = 0x1A;

// --- PVR version 3 ---------------------------------------------------------

constexpr uint64_t pvr3Letters(char a, char b, char c, char d, uint8_t ba, uint8_t bb, uint8_t bc, uint8_t bd) {
    // Four channel letters fill the low four bytes and their bit widths the high four, matching
    // the 64-bit field read little-endian at offset 8.
    return uint64_t(uint8_t(a)) | (uint64_t(uint8_t(b)) << 8) | (uint64_t(uint8_t(c)) << 16) |
           (uint64_t(uint8_t(d)) << 24) | (uint64_t(ba) << 32) | (uint64_t(bb) << 40) | (uint64_t(bc) << 48) |
           (uint64_t(bd) << 56);
}

constexpr uint64_t kPvr3BGRA8888 = pvr3Letters('b', 'g', 'r', 'a', 8, 8, 8, 8);

struct PvrV3Format {
    uint64_t pixelFormat;
    PF format;
};
// Uncompressed rows match the whole letters-and-widths value; compressed rows are small codes
// whose upper bytes are zero.
constexpr PvrV3Format kPvrV3Formats[] = {
    {kPvr3BGRA8888, PF::BGRA8888},
    {pvr3Letters('r', 'g', 'b', 'a', 8, 8, 8, 8), PF::RGBA8888},
    {pvr3Letters('r', 'g', 'b', 'a', 4, 4, 4, 4), PF::RGBA4444},
    {pvr3Letters('r', 'g', 'b', 'a', 5, 5, 5, 1), PF::RGB5A1},
    {pvr3Letters('r', 'g', 'b', 0, 5, 6, 5, 0), PF::RGB565},
    {pvr3Letters('r', 'g', 'b', 0, 8, 8, 8, 0), PF::RGB888},
    {pvr3Letters('a', 0, 0, 0, 8, 0, 0, 0), PF::A8},
    {pvr3Letters('l', 0, 0, 0, 8, 0, 0, 0), PF::I8},
    {pvr3Letters('l', 'a', 0, 0, 8, 8, 0, 0), PF::AI88},
    // Compressed formats, by code: PVRTC at 2 and 4 bits per pixel (RGB,
    // RGBA), ETC1.
    {0, PF::PVRTC2},
    {1, PF::PVRTC2A},
    {2, PF::PVRTC4},
    {3, PF::PVRTC4A},
    {6, PF::ETC},
};

bool isPvrtc(PF format) {
    return format == PF::PVRTC2 || format == PF::PVRTC2A || format == PF::PVRTC4 || format == PF::PVRTC4A;
}

// How a PVR format stores a level: whole blocks of `bytes` bytes covering
// `width` x `height` pixels each, at least `minimum` of them across and down.
// Uncompressed formats are blocks of one pixel.
struct PvrBlocks {
    uint64_t width;
    uint64_t height;
    uint64_t bytes;
    uint64_t minimum;
};

// False for formats without a layout (uncompressed ones whose bpp is not whole bytes, or unlisted
// compressed ones); pvrLevelSize then returns 0.
bool pvrBlocks(PF format, PvrBlocks* blocks) {
    switch (format) {
        // A PVRTC texture is decoded from a 2x2 neighbourhood of blocks, so
        // even the smallest level keeps two blocks each way.
        case PF::PVRTC2:
        case PF::PVRTC2A:
            *blocks = PvrBlocks{8, 4, 8, 2};
            return true;
        case PF::PVRTC4:
        case PF::PVRTC4A:
            *blocks = PvrBlocks{4, 4, 8, 2};
            return true;
        // ETC1 blocks stand alone: a 2x2 or 1x1 level is one block.
        case PF::ETC:
            *blocks = PvrBlocks{4, 4, 8, 1};
            return true;
        default: {
            const Image::PixelFormatInfo* info = Image::findPixelFormatInfo(format);
            if (info == nullptr || info->compressed || info->bpp % 8 != 0) {
                return false;
            }
            *blocks = PvrBlocks{1, 1, static_cast<uint64_t>(info->bpp / 8), 1};
            return true;
        }
    }
}

// Lays the mipmap chain of a PVR file over `data` (`dataLength` bytes): the
// base level is `width` x `height`, each next one half of it each way, not
// below 1. With `count` 0 the levels go on while data is left (version 2,
// whose header's data length drives them), else there are `count` of them.
// Every level must lie in the data and there are at most kMaxMipmaps.
// Returns the number of levels, or -1 after a log line.
int layPvrLevels(PF format, unsigned char* data, uint64_t dataLength, uint32_t width, uint32_t height,
                 uint32_t count, Image::MipmapInfo* levels) {
    // Kept in 64 bits; halving stops at 1 on each side.
    uint64_t w = width;
    uint64_t h = height;
    uint64_t offset = 0;
    int n = 0;
    do {
        // levels holds kMaxMipmaps entries, so this is checked before levels[n] is written.
        if (n == Image::kMaxMipmaps) {
            log("Image: PVR has more than %d mipmap levels", Image::kMaxMipmaps);
            return -1;
        }
        const uint64_t size = pvrLevelSize(format, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        // Size 0 means no layout. offset never exceeds dataLength, so the subtraction cannot wrap.
        if (size == 0 || size > dataLength - offset) {
            log("Image: PVR mipmap level %d is larger than the data", n);
            return -1;
        }
        Image::MipmapInfo& level = levels[n++];
        level.address = data + offset;
        level.offset = static_cast<int>(offset);
        level.len = static_cast<int>(size);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        offset += size;
    } while (count != 0 ? static_cast<uint32_t>(n) < count : offset < dataLength);
    return n;
}

// Resolves the container's pixel format for the target: a format the target
// would have to take as something else (PVRTC or ETC blocks relabelled as
// plain pixels) is refused, and so is one without a table row.
const Image::PixelFormatInfo* devicePixelFormatInfo(PF format, const TextureCapabilities& caps, const char* what) {
    const PF device = getDevicePixelFormat(format, caps);
    // Any substitution by getDevicePixelFormat would call for converted pixels, which are not made
    // here, so the file is refused.
    if (device != format) {
        log("Image: %s: compressed pixels of format %d cannot be used on this GL target", what,
            static_cast<int>(format));
        return nullptr;
    }
    const Image::PixelFormatInfo* info = Image::findPixelFormatInfo(device);
    if (info == nullptr) {
        log("Image: %s: pixel format %d has no GL upload form", what, static_cast<int>(format));
    }
    return info;
}

}  // namespace

// ---------------------------------------------------------------------------

bool isPkmEtc1(const unsigned char* header, size_t length) {
    // Header: magic, a 16-bit format word, then padded and real width and height, all big-endian.
    // Padded sizes must round the real ones up to blocks of 4, so each side may differ by 0..3.
    if (header == nullptr || length < kPkmHeaderSize || memcmp(header, "PKM 10", 6) != 0) {
        return false;
    }
    if (header[6] != 0 || header[7] != 0) {
        return false;
    }
    const unsigned paddedWidth = readBE16(header + 8);
    const unsigned paddedHeight = readBE16(header + 10);
    const unsigned width = readBE16(header + 12);
    const unsigned height = readBE16(header + 14);
    return paddedWidth >= width && paddedWidth - width < 4 && paddedHeight >= height && paddedHeight - height < 4;
}

bool isPkmEtc2(const unsigned char* header, size_t length) {
    if (header == nullptr || length < kPkmHeaderSize || memcmp(header, "PKM 20", 6) != 0) {
        return false;
    }
    const unsigned format = readBE16(header + 6);
    // initWithETC2Data treats 1 as RGB with 8-byte blocks and 3 as RGBA with 16-byte blocks.
    if (format != 1 && format != 3) {
        return false;
    }
    const unsigned paddedWidth = readBE16(header + 8);
    const unsigned paddedHeight = readBE16(header + 10);
    const unsigned width = readBE16(header + 12);
    const unsigned height = readBE16(header + 14);
    return paddedWidth >= width && paddedWidth - width < 4 && paddedHeight >= height && paddedHeight - height < 4;
}

bool isPvrFile(const unsigned char* bytes, size_t length) {
    if (bytes == nullptr || length < kPvrHeaderSize) {
        return false;
    }
    // Version 2 marks its header with the tag at offset 44; version 3 begins with its magic. Both
    // need a full header.
    return memcmp(bytes + 44, "PVR!", 4) == 0 || readBE32(bytes) == kPvrV3Magic;
}

bool isDdsFile(const unsigned char* bytes, size_t length) {
    // Only the first three bytes are compared.
    return bytes != nullptr && length >= 3 && bytes[0] == 'D' && bytes[1] == 'D' && bytes[2] == 'S';
}

Image::PixelFormat getDevicePixelFormat(Image::PixelFormat format, const TextureCapabilities& caps) {
    // PVRTC falls back to RGBA8888 and ETC to RGB888 when the target lacks them; every other
    // format passes through unchanged.
    if (isPvrtc(format)) {
        return caps.supportsPVRTC ? format : PF::RGBA8888;
    }
    if (format == PF::ETC) {
        return caps.supportsETC ? format : PF::RGB888;
    }
    return format;
}

uint64_t pvrLevelSize(Image::PixelFormat format, uint32_t width, uint32_t height) {
    PvrBlocks blocks;
    if (!pvrBlocks(format, &blocks)) {
        return 0;
    }
    // Rounds up to whole blocks, never below the minimum. Example PVRTC4 at 8x8: 2 x 2 blocks x 8
    // = 32 bytes; at 4x4 and 2x2 the two-block minimum still gives 32.
    const uint64_t across = std::max((width + blocks.width - 1) / blocks.width, blocks.minimum);
    const uint64_t down = std::max((height + blocks.height - 1) / blocks.height, blocks.minimum);
    return across * down * blocks.bytes;
}

// ---------------------------------------------------------------------------
// PVR

bool Image::initWithPVRData(const unsigned char* bytes, ptrdiff_t length, const TextureCapabilities& caps) {
    // Anything not tagged as version 2 goes to the version 3 reader, which makes its own check.
    if (bytes != nullptr && length >= static_cast<ptrdiff_t>(kPvrHeaderSize) && memcmp(bytes + 44, "PVR!", 4) == 0) {
        return initWithPVRv2Data(bytes, length, caps);
    }
    return initWithPVRv3Data(bytes, length, caps);
}

bool Image::initWithPVRv2Data(const unsigned char* bytes, ptrdiff_t length, const TextureCapabilities& caps) {
    if (bytes == nullptr || length < static_cast<ptrdiff_t>(kPvrHeaderSize) || memcmp(bytes + 44, "PVR!", 4) != 0) {
        return false;
    }
    // Version 2 files are always taken as not premultiplied.
    _hasPremultipliedAlpha = false;
    const uint32_t pixelType = readLE32(bytes + 16) & 0xFF;
    const uint32_t height = readLE32(bytes + 4);
    const uint32_t width = readLE32(bytes + 8);
    const uint32_t dataLength = readLE32(bytes + 20);
    // Sides up to 65536 keep sizes within int and level sizes within 64 bits.
    if (width == 0 || height == 0 || width > (1u << 16) || height > (1u << 16)) {
        log("Image: PVR size %ux%u is out of range", width, height);
        return false;
    }
    // Without NPOT support each side must equal its own nextPOT: 96 fails (128), 128 passes.
    if (!caps.supportsNPOT && (static_cast<int>(width) != nextPOT(static_cast<int>(width)) ||
                               static_cast<int>(height) != nextPOT(static_cast<int>(height)))) {
        log("Image: PVR size %ux%u is not a power of two", width, height);
        return false;
    }
    PF format = PF::NONE;
    for (const PvrV2Format& row : kPvrV2Formats) {
        if (row.pixelType == pixelType) {
            format = row.format;
        }
    }
    if (format == PF::NONE) {
        log("Image: PVR pixel type 0x%x is not supported", pixelType);
        return false;
    }
    const PixelFormatInfo* info = devicePixelFormatInfo(format, caps, "PVR");
    if (info == nullptr) {
        return false;
    }
    if (pixelType == kPvrV2TypeBGRA8888 && !caps.supportsBGRA8888) {
        log("Image: PVR BGRA8888 pixels are not supported by this GL target");
        return false;
    }
    // length is at least the header size here, so this cannot wrap.
    const uint64_t available = static_cast<uint64_t>(length) - kPvrHeaderSize;
    if (dataLength > available) {
        log("Image: PVR data of %u bytes is longer than the file", dataLength);
        return false;
    }
    _renderFormat = format;
    // Every byte after the header is copied, but levels are laid only over the first dataLength.
    if (!copyData(bytes + kPvrHeaderSize, available, "PVR")) {
        return false;
    }
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);

    // The header's data length drives the levels after the first; the base
    // level is always there, so a data length short of it (0 included) is
    // a damaged file, not an image without pixels.
    _numberOfMipmaps = 0;
    const int levels = layPvrLevels(format, _data, dataLength, width, height, 0, _mipmaps);
    if (levels < 0) {
        freeData();
        return false;
    }
    _numberOfMipmaps = levels;
    return true;
}

bool Image::initWithPVRv3Data(const unsigned char* bytes, ptrdiff_t length, const TextureCapabilities& caps) {
    if (bytes == nullptr || length < static_cast<ptrdiff_t>(kPvrHeaderSize) || readBE32(bytes) != kPvrV3Magic) {
        return false;
    }
    // Compared with the table as one 64-bit value.
    const uint64_t pixelFormat = readLE64(bytes + 8);
    PF format = PF::NONE;
    for (const PvrV3Format& row : kPvrV3Formats) {
        if (row.pixelFormat == pixelFormat) {
            format = row.format;
        }
    }
    if (format == PF::NONE || (pixelFormat == kPvr3BGRA8888 && !caps.supportsBGRA8888)) {
        log("Image: PVR pixel format 0x%llx is not supported", static_cast<unsigned long long>(pixelFormat));
        return false;
    }
    const PixelFormatInfo* info = devicePixelFormatInfo(format, caps, "PVR");
    if (info == nullptr) {
        return false;
    }
    // Flag bit value 2 marks premultiplied alpha.
    const uint32_t flags = readLE32(bytes + 4);
    const uint32_t height = readLE32(bytes + 24);
    const uint32_t width = readLE32(bytes + 28);
    // A count of 0 still has its base level, which must be in the data.
    const uint32_t mipmapCount = std::max<uint32_t>(readLE32(bytes + 44), 1);
    const uint32_t metadataLength = readLE32(bytes + 48);
    if (width == 0 || height == 0 || width > (1u << 16) || height > (1u << 16)) {
        log("Image: PVR size %ux%u is out of range", width, height);
        return false;
    }
    // Checked before laying, so with count at most kMaxMipmaps layPvrLevels stops by count, not by
    // its own cap.
    if (mipmapCount > static_cast<uint32_t>(kMaxMipmaps)) {
        log("Image: PVR has %u mipmap levels, more than %d", mipmapCount, kMaxMipmaps);
        return false;
    }
    const uint64_t afterHeader = static_cast<uint64_t>(length) - kPvrHeaderSize;
    // Metadata sits between the header and the pixels.
    if (metadataLength > afterHeader) {
        log("Image: PVR metadata of %u bytes is longer than the file", metadataLength);
        return false;
    }
    _renderFormat = format;
    _hasPremultipliedAlpha = (flags & 2) != 0;
    // The pixels fill the file after the metadata.
    const uint64_t dataLength = afterHeader - metadataLength;
    if (dataLength == 0) {
        log("Image: PVR holds no pixels");
        return false;
    }
    if (!copyData(bytes + kPvrHeaderSize + metadataLength, dataLength, "PVR")) {
        return false;
    }
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);

    _numberOfMipmaps = 0;
    // Exactly mipmapCount levels are laid and each must fit; bytes after the last one are ignored.
    const int levels = layPvrLevels(format, _data, dataLength, width, height, mipmapCount, _mipmaps);
    if (levels < 0) {
        freeData();
        return false;
    }
    _numberOfMipmaps = levels;
    return true;
}

// ---------------------------------------------------------------------------
// PKM

bool Image::initWithETCData(const unsigned char* bytes, ptrdiff_t length) {
    if (bytes == nullptr || length < 0 || !isPkmEtc1(bytes, static_cast<size_t>(length))) {
        return false;
    }
    // The size is recorded even though the load then fails.
    _width = readBE16(bytes + 12);
    _height = readBE16(bytes + 14);
    // ETC1 is recognised, but no GL target here takes it and it is not
    // decompressed.
    log("Image: ETC1 textures are not supported");
    return false;
}

bool Image::initWithETC2Data(const unsigned char* bytes, ptrdiff_t length) {
    if (bytes == nullptr || length < 0 || !isPkmEtc2(bytes, static_cast<size_t>(length))) {
        return false;
    }
    const int width = readBE16(bytes + 12);
    const int height = readBE16(bytes + 14);
    if (width == 0 || height == 0) {
        log("Image: ETC2 texture without pixels");
        return false;
    }
    const bool rgb = readBE16(bytes + 6) == 1;
    const uint64_t blockBytes = rgb ? 8 : 16;
    // Example 10x6 RGB: 3 blocks across x 2 down x 8 = 48 bytes.
    const uint64_t needed = uint64_t((width + 3) / 4) * uint64_t((height + 3) / 4) * blockBytes;
    const uint64_t available = static_cast<uint64_t>(length) - kPkmHeaderSize;
    if (needed > available) {
        log("Image: ETC2 data of %llu bytes is short of %llu", static_cast<unsigned long long>(available),
            static_cast<unsigned long long>(needed));
        return false;
    }
    // Copies all bytes after the header, including any beyond needed.
    if (!copyData(bytes + kPkmHeaderSize, available, "ETC2")) {
        return false;
    }
    _width = width;
    _height = height;
    _renderFormat = rgb ? PF::ETC2_RGB : PF::ETC2_RGBA;
    return true;
}

// ---------------------------------------------------------------------------
// DDS

bool Image::initWithS3TCData(const unsigned char* bytes, ptrdiff_t length) {
    if (bytes == nullptr || length < static_cast<ptrdiff_t>(kDdsHeaderSize) ||
        !isDdsFile(bytes, static_cast<size_t>(length))) {
        log("Image: DDS header is incomplete");
        return false;
    }
    const uint32_t height = readLE32(bytes + 12);
    const uint32_t width = readLE32(bytes + 16);
    uint32_t mipmapCount = readLE32(bytes + 28);
    if (width == 0 || height == 0 || width > (1u << 16) || height > (1u << 16)) {
        log("Image: DDS size %ux%u is out of range", width, height);
        return false;
    }
    // A count of 0 is taken as one level.
    mipmapCount = mipmapCount < 1 ? 1 : mipmapCount;
    if (mipmapCount > static_cast<uint32_t>(kMaxMipmaps)) {
        log("Image: DDS has %u mipmap levels, more than %d", mipmapCount, kMaxMipmaps);
        return false;
    }
    const unsigned char* fourCC = bytes + 84;
    // DXT1 blocks are 8 bytes; DXT3 and DXT5 blocks are 16.
    uint64_t blockSize = 16;
    if (memcmp(fourCC, "DXT1", 4) == 0) {
        _renderFormat = PF::S3TC_DXT1;
        blockSize = 8;
    } else if (memcmp(fourCC, "DXT3", 4) == 0) {
        _renderFormat = PF::S3TC_DXT3;
    } else if (memcmp(fourCC, "DXT5", 4) == 0) {
        _renderFormat = PF::S3TC_DXT5;
    }
    // length was checked against the header size, so this cannot wrap.
    const uint64_t dataLength = static_cast<uint64_t>(length) - kDdsHeaderSize;
    if (dataLength == 0) {
        log("Image: DDS holds no pixels");
        return false;
    }
    if (!copyData(bytes + kDdsHeaderSize, dataLength, "DDS")) {
        return false;
    }
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    _numberOfMipmaps = static_cast<int>(mipmapCount);

    uint64_t w = width;
    uint64_t h = height;
    uint64_t offset = 0;
    // A side that shifts to 0 counts as one block; the chain ends early once both reach 0. Example
    // DXT1 8x2: 16, then 4x1 8, 2x0 8, 1x0 8, then 0x0 stops at four levels.
    for (int i = 0; i < _numberOfMipmaps; ++i) {
        if (w == 0) {
            if (h == 0) {
                _numberOfMipmaps = i;
                break;
            }
            w = 1;
        }
        const uint64_t rows = h == 0 ? 1 : (h + 3) / 4;
        const uint64_t size = rows * ((w + 3) / 4) * blockSize;
        // offset never exceeds dataLength, so this cannot wrap.
        if (size > dataLength - offset) {
            log("Image: DDS mipmap level %d is larger than the data", i);
            freeData();
            return false;
        }
        MipmapInfo& level = _mipmaps[i];
        level.address = _data + offset;
        level.offset = static_cast<int>(offset);
        level.len = static_cast<int>(size);
        w >>= 1;
        h >>= 1;
        offset += size;
    }
    return true;
}

// ---------------------------------------------------------------------------
// TGA

bool Image::initWithTGAData(const unsigned char* bytes, ptrdiff_t length) {
    if (bytes == nullptr || length <= 0) {
        return false;
    }
    // readTga only reads the bytes, so the TGA record depends on nothing here.
    std::unique_ptr<TGAImage> tga = readTga(bytes, static_cast<size_t>(length));
    if (tga == nullptr || tga->status != TGAStatus::OK) {
        log("Image: not a readable image (TGA status %d)", tga ? static_cast<int>(tga->status) : -1);
        return false;
    }
    PF format = PF::NONE;
    if (tga->type == kTgaTypeTrueColor || tga->type == kTgaTypeRunLengthTrueColor) {
        if (tga->pixelDepth == 16) {
            // 16-bit true colour matches the 5-5-5-1 words that toGLOrder produces.
            format = PF::RGB5A1;
        } else if (tga->pixelDepth == 24) {
            format = PF::RGB888;
        } else if (tga->pixelDepth == 32) {
            format = PF::RGBA8888;
        }
    } else if (tga->type == kTgaTypeGrey && tga->pixelDepth == 8) {
        format = PF::I8;
    }
    if (format == PF::NONE) {
        log("Image: TGA of type %d with %d bits per pixel is not supported", tga->type, tga->pixelDepth);
        return false;
    }
    // Any earlier data is released before the Image takes the TGA buffer.
    freeData();
    _renderFormat = format;
    _width = tga->width;
    _height = tga->height;
    // Same count as the buffer readTga allocated.
    _dataLen = static_cast<ptrdiff_t>(tga->dataSize());
    _data = tga->takePixels();
    _hasPremultipliedAlpha = false;
    _fileType = Format::TGA;
    return true;
}

}  // namespace tarvo2d
