// Images from and to files, for the GL target this process runs on.
//
// base/Image.h decodes bytes for given GL capabilities and encodes into
// memory; these functions add what lives in platform: reading and writing
// files through FileUtils and the capabilities of the GL configuration
// (platform/Configuration.h).
//
// Threads: any thread, like FileUtils reads and writes (the configuration
// singleton is created on first use).
#pragma once

#include "base/Image.h"
#include "base/TextureContainers.h"

#include <cstddef>
#include <string>

namespace tarvo2d {

// What the GL configuration says the target takes as it is (the
// configuration singleton is created on first use).
TextureCapabilities currentTextureCapabilities();

// Decodes `length` bytes (only read) into `image` for the current GL target.
bool decodeImage(Image& image, const unsigned char* bytes, ptrdiff_t length);

// Reads the file through FileUtils (which resolves the name) and decodes it
// for the current GL target; the image's file path keeps `path` as given.
bool loadImageFile(Image& image, const std::string& path);

// Writes an uncompressed RGB888 or RGBA8888 image as ".png" or ".jpg"
// (Image::encodeForFile). The file is encoded in memory and written through
// FileUtils, so an error never leaves a partial file and keeps an existing
// one intact.
bool saveImageFile(const Image& image, const std::string& path, bool toRGB = true);

}  // namespace tarvo2d
