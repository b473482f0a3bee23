/*
 * Connects Image decoding and encoding to FileUtils and the GL configuration: loading reads the
 * resolved file's bytes and decodes them for the capabilities the configuration reports; saving
 * encodes into memory first and only then writes through FileUtils.
 */
#include "platform/ImageFiles.h"

#include "base/Data.h"
#include "base/Log.h"
#include "platform/Configuration.h"
#include "platform/FileUtils.h"

namespace tarvo2d {

TextureCapabilities currentTextureCapabilities() {
    Configuration* config = Configuration::getInstance();
    TextureCapabilities caps;
    caps.supportsPVRTC = config->supportsPVRTC();
    caps.supportsETC = config->supportsETC();
    caps.supportsNPOT = config->supportsNPOT();
    caps.supportsBGRA8888 = config->supportsBGRA8888();
    return caps;
}

bool decodeImage(Image& image, const unsigned char* bytes, ptrdiff_t length) {
    return image.initWithImageData(bytes, length, currentTextureCapabilities());
}

bool loadImageFile(Image& image, const std::string& path) {
    // The path is stored before any check, so even a failed load leaves the image holding the name
    // as given rather than the resolved full path.
    image.setFilePath(path);
    FileUtils* files = FileUtils::getInstance();
    if (files == nullptr) {
        return false;
    }
    Data data = files->getDataFromFile(path);
    if (data.isNull()) {
        return false;
    }
    return decodeImage(image, data.getBytes(), data.getSize());
}

bool saveImageFile(const Image& image, const std::string& path, bool toRGB) {
    if (FileUtils::getInstance() == nullptr) {
        return false;
    }
    std::string encoded;
    if (!image.encodeForFile(path, toRGB, &encoded)) {
        return false;
    }
    // Encoding has already finished in memory here, so an encode failure returns before the file
    // is touched.
    if (!FileUtils::getInstance()->writeStringToFile(encoded, path)) {
        log("Image: \"%s\" could not be written", path.c_str());
        return false;
    }
    return true;
}

}  // namespace tarvo2d
