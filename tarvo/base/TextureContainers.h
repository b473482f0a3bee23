// GPU texture containers: PVR (versions 2 and 3), PKM (ETC1, ETC2) and DDS
// (S3TC), read into an `Image` without decompression; the header tests that
// format detection uses; and the mapping of pixel formats onto what the GL
// target accepts.
//
// Header fields are little-endian in PVR and DDS, big-endian 16-bit in PKM.
//
// Needs: base/Image.h. The GL target's capabilities come from the caller
// (platform/ImageFiles.h reads them from the GL configuration).
// Threads: any; the tables here are constant.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Image.h"

namespace tarvo2d {

// What the GL target takes as it is, as the texture readers need it.
struct TextureCapabilities {
    bool supportsPVRTC = false;
    bool supportsETC = false;
    bool supportsNPOT = true;
    bool supportsBGRA8888 = false;
};

constexpr size_t kPvrHeaderSize = 52;
constexpr size_t kPkmHeaderSize = 16;
constexpr size_t kDdsHeaderSize = 128;
constexpr uint32_t kPvrV3Magic = 0x50565203;  // "PVR" 3, read big-endian

// PKM headers: 16 bytes are needed; shorter inputs are not PKM.
bool isPkmEtc1(const unsigned char* header, size_t length);
bool isPkmEtc2(const unsigned char* header, size_t length);
// PVR version 2 ("PVR!" at 44) or version 3 (magic word), 52 bytes at least.
bool isPvrFile(const unsigned char* bytes, size_t length);
// First three bytes "DDS".
bool isDdsFile(const unsigned char* bytes, size_t length);

// PVRTC formats stay when the target supports PVRTC, else become RGBA8888;
// ETC stays when it supports ETC, else becomes RGB888; others are returned
// unchanged.
Image::PixelFormat getDevicePixelFormat(Image::PixelFormat format, const TextureCapabilities& caps);

// Bytes that one `width` x `height` mipmap level of `format` takes in a PVR
// file (both versions). Uncompressed levels hold exactly their pixels.
// Compressed levels are whole blocks of 8 bytes: PVRTC at 2 bits per pixel
// 8x4 pixels, at 4 bits 4x4, with at least two blocks across and down;
// ETC1 4x4, at least one. 0 for a format without a PVR storage size.
uint64_t pvrLevelSize(Image::PixelFormat format, uint32_t width, uint32_t height);

}  // namespace tarvo2d
