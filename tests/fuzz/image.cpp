// Images and texture containers: every decoder behind Image::initWithImageData
// (PNG, JPEG, TIFF, WebP, TGA, PVR v2/v3, DDS, PKM, KTX, the compressed and
// gzip wrappers), with the desktop's texture capabilities and without.
#include "FuzzTarget.h"

#include "base/Image.h"
#include "base/TextureContainers.h"
#include "platform/ImageFiles.h"
#include "platform/Log.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo2d::ScopedLogCapture quiet;
    for (int pass = 0; pass < 2; ++pass) {
        // Decoders may work in place on their input: each pass gets a copy.
        std::vector<unsigned char> bytes(data, data + size);
        tarvo2d::Image image;
        bool ok = false;
        if (pass == 0) {
            ok = tarvo2d::decodeImage(image, bytes.data(), static_cast<ptrdiff_t>(bytes.size()));
        } else {
            tarvo2d::TextureCapabilities caps;
            caps.supportsPVRTC = caps.supportsETC = caps.supportsBGRA8888 = true;
            ok = image.initWithImageData(bytes.data(), static_cast<ptrdiff_t>(bytes.size()), caps);
        }
        if (!ok) {
            continue;
        }
        FUZZ_CHECK(image.getWidth() > 0 && image.getHeight() > 0);
        // Every mipmap level lies inside the decoded data.
        const unsigned char* begin = image.getData();
        const ptrdiff_t length = image.getDataLen();
        for (int i = 0; i < image.getNumberOfMipmaps(); ++i) {
            const tarvo2d::Image::MipmapInfo& level = image.getMipmaps()[i];
            FUZZ_CHECK(level.len >= 0 && level.address >= begin && level.address + level.len <= begin + length);
        }
        volatile unsigned char sink = 0;
        for (ptrdiff_t i = 0; i < length; i += 4096) {
            sink = sink ^ begin[i];
        }
        (void)sink;
    }
    return 0;
}
