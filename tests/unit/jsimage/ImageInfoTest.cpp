// makeImageInfo: what the script delivery receives for each pixel layout.
#include <gtest/gtest.h>

#include "base/Image.h"
#include "platform/ImageFiles.h"
#include "scripting/js-bindings/manual/jsb_image.h"
#include "unit/images/ImageTestSupport.h"

#include <functional>
#include <string>

namespace {

using tarvo2d::Image;
using tarvo2d::testing::Bytes;
using tarvo2d::testing::makePvrV3;
using tarvo2d::testing::patternPixels;
using tarvo2d::testing::pvr3Format;
using tarvo2d::testing::readFixture;

// Decodes through the same entry point the engine uses, by file contents.
bool decode(Image* image, const Bytes& bytes) {
    return tarvo2d::decodeImage(*image, bytes.data(), static_cast<ptrdiff_t>(bytes.size()));
}

// Expected RGBA of pixel i from the image's own pixel bytes.
using Expect = std::function<void(const unsigned char* own, size_t i, unsigned char out[4])>;

// One pixel layout to widen: how to build its file, the format its decoded image must have, its
// bytes per pixel, and how to compute the expected RGBA of a pixel.
struct WidenCase {
    const char* name;
    std::function<Bytes()> bytes;
    uint32_t sourceFormat;  // GL format of the decoded image
    int channels;
    Expect expect;
};

TEST(ImageInfo, WidensEachByteLayoutToRGBA) {
    // The expected 3-byte pattern of `rgb.png`. The RGB case compares against this pattern instead
    // of the decoded bytes, so it also checks the decoding.
    const Bytes rgb = patternPixels(3);
    const WidenCase cases[] = {
        {"grey PNG", [] { return readFixture("grey.png"); }, kImageGLLuminance, 1,
         [](const unsigned char* own, size_t i, unsigned char out[4]) {
             out[0] = out[1] = out[2] = own[i];
             out[3] = 255;
         }},
        {"grey with alpha PNG", [] { return readFixture("grey_alpha.png"); }, kImageGLLuminanceAlpha, 2,
         [](const unsigned char* own, size_t i, unsigned char out[4]) {
             out[0] = out[1] = out[2] = own[2 * i];
             out[3] = own[2 * i + 1];
         }},
        {"RGB PNG", [] { return readFixture("rgb.png"); }, kImageGLRGB, 3,
         [&rgb](const unsigned char*, size_t i, unsigned char out[4]) {
             out[0] = rgb[3 * i];
             out[1] = rgb[3 * i + 1];
             out[2] = rgb[3 * i + 2];
             out[3] = 255;
         }},
        // Alpha-only pixels keep their mask: white with the alpha of the source.
        {"A8 PVR", [] { return makePvrV3(4, 4, pvr3Format("a", 8, 0, 0, 0), 1, 0, 0, 16); }, kImageGLAlpha, 1,
         [](const unsigned char* own, size_t i, unsigned char out[4]) {
             out[0] = out[1] = out[2] = 255;
             out[3] = own[i];
         }},
    };
    for (const WidenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The image is reference counted and given back with `release()` at the end of each case.
        Image* image = new Image();
        ASSERT_TRUE(decode(image, c.bytes()));
        // Confirms the fixture decodes to the intended source layout before its widening is
        // judged. Otherwise a fixture stored as RGBA would pass through unwidened.
        ASSERT_EQ(Image::findPixelFormatInfo(image->getRenderFormat())->format, c.sourceFormat);
        std::unique_ptr<ImageInfo> info = makeImageInfo(*image);
        const size_t pixels = static_cast<size_t>(image->getWidth()) * image->getHeight();
        // Widening always yields 4 bytes per pixel. The 4x4 A8 file gives 16 pixels and 64 bytes.
        ASSERT_EQ(info->length, pixels * 4);
        EXPECT_TRUE(info->freeData);
        // The widened pixels are in a new buffer that the info owns (`freeData`), not the image's
        // own one.
        EXPECT_NE(info->data, image->getData());
        EXPECT_EQ(info->glFormat, kImageGLRGBA);
        EXPECT_EQ(info->glInternalFormat, kImageGLRGBA);
        EXPECT_EQ(info->glType, kImageGLUnsignedByte);
        EXPECT_EQ(info->bpp, 32);
        EXPECT_TRUE(info->hasAlpha);
        EXPECT_FALSE(info->compressed);
        bool sawDistinctAlpha = false;
        for (size_t i = 0; i < pixels; ++i) {
            unsigned char want[4];
            c.expect(image->getData(), i, want);
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(info->data[4 * i + k], want[k]) << "pixel " << i << " channel " << k;
            }
            // Records whether any expected alpha differs from 255, which shows the alpha path was
            // really exercised.
            sawDistinctAlpha = sawDistinctAlpha || want[3] != 255;
        }
        if (c.sourceFormat == kImageGLAlpha || c.sourceFormat == kImageGLLuminanceAlpha) {
            EXPECT_TRUE(sawDistinctAlpha) << "the fixture should carry a real mask";
        }
        image->release();
    }
}

// RGBA data needs no widening. The info points at the image's own buffer and does not free it, and
// the flags are copied from the image.
TEST(ImageInfo, RGBAKeepsTheImageBufferAndFlags) {
    Image* image = new Image();
    ASSERT_TRUE(decode(image, readFixture("rgba.png")));
    std::unique_ptr<ImageInfo> info = makeImageInfo(*image);
    EXPECT_EQ(info->data, image->getData());
    EXPECT_EQ(info->length, static_cast<uint32_t>(image->getDataLen()));
    EXPECT_FALSE(info->freeData);
    EXPECT_EQ(info->width, 4);
    EXPECT_EQ(info->height, 3);
    EXPECT_EQ(info->glFormat, kImageGLRGBA);
    EXPECT_EQ(info->bpp, 32);
    EXPECT_EQ(info->hasAlpha, image->hasAlpha());
    EXPECT_EQ(info->premultiplyAlpha, image->hasPremultipliedAlpha());
    EXPECT_EQ(info->numberOfMipmaps, 0);
    const Bytes want = patternPixels(4);
    // The 4x3 fixture must carry the known RGBA pattern, so the shared buffer is checked by
    // content as well as by pointer.
    EXPECT_EQ(Bytes(info->data, info->data + info->length), want);
    image->release();
}

// Compressed data cannot be widened. The buffer is shared, the internal format comes from the
// format table, and each level's offset and length are copied one to one.
TEST(ImageInfo, CompressedDataStaysWithItsMipmapTable) {
    Image* image = new Image();
    ASSERT_TRUE(decode(image, readFixture("dxt1_mips.dds")));
    ASSERT_GT(image->getNumberOfMipmaps(), 1);
    std::unique_ptr<ImageInfo> info = makeImageInfo(*image);
    EXPECT_TRUE(info->compressed);
    EXPECT_FALSE(info->freeData);
    EXPECT_EQ(info->data, image->getData());
    EXPECT_EQ(info->glInternalFormat, Image::findPixelFormatInfo(image->getRenderFormat())->internalFormat);
    ASSERT_EQ(info->numberOfMipmaps, image->getNumberOfMipmaps());
    ASSERT_EQ(info->mipmaps.size(), static_cast<size_t>(image->getNumberOfMipmaps()));
    for (int i = 0; i < image->getNumberOfMipmaps(); ++i) {
        EXPECT_EQ(info->mipmaps[i].offset, image->getMipmaps()[i].offset);
        EXPECT_EQ(info->mipmaps[i].length, image->getMipmaps()[i].len);
    }
    image->release();
}

// Two bytes per pixel must never be read as three: packed RGB goes as it is.
TEST(ImageInfo, PackedRGB565IsHandedOverAsItIs) {
    Image* image = new Image();
    // 4x4 RGB565 is 16 pixels at 2 bytes each, which is the 32-byte payload.
    ASSERT_TRUE(decode(image, makePvrV3(4, 4, pvr3Format("rgb", 5, 6, 5, 0), 1, 0, 0, 32)));
    std::unique_ptr<ImageInfo> info = makeImageInfo(*image);
    EXPECT_FALSE(info->freeData);
    EXPECT_EQ(info->data, image->getData());
    EXPECT_EQ(info->length, 32u);
    EXPECT_EQ(info->glFormat, kImageGLRGB);
    EXPECT_EQ(info->glType, 0x8363u);  // GL_UNSIGNED_SHORT_5_6_5
    EXPECT_EQ(info->bpp, 16);
    image->release();
}

// A widened image with several levels describes only the level it widened.
TEST(ImageInfo, WidenedMipmapsDescribeTheNewBuffer) {
    // 4x4 RGB888 with 3 levels: 48 + 12 + 3 bytes.
    Image* image = new Image();
    // 4x4 RGB888 over three levels: 4x4x3 = 48, 2x2x3 = 12 and 1x1x3 = 3, for 63 bytes.
    ASSERT_TRUE(decode(image, makePvrV3(4, 4, pvr3Format("rgb", 8, 8, 8, 0), 3, 0, 0, 63)));
    ASSERT_EQ(image->getNumberOfMipmaps(), 3);
    std::unique_ptr<ImageInfo> info = makeImageInfo(*image);
    EXPECT_TRUE(info->freeData);
    // Only the top 4x4 level is widened: 16 pixels x 4 = 64 bytes. The two smaller levels are
    // dropped from the new buffer.
    EXPECT_EQ(info->length, 64u);
    ASSERT_EQ(info->numberOfMipmaps, 1);
    ASSERT_EQ(info->mipmaps.size(), 1u);
    EXPECT_EQ(info->mipmaps[0].offset, 0);
    EXPECT_EQ(info->mipmaps[0].length, 64);
    image->release();
}

TEST(ImageInfo, AnImageWithoutPixelsHasNoData) {
    // An image that was never decoded still yields an info: no data, length 0, RGBA as the format,
    // and `freeData` set.
    Image image;  // never decoded: no format, no pixels
    std::unique_ptr<ImageInfo> info = makeImageInfo(image);
    EXPECT_EQ(info->data, nullptr);
    EXPECT_EQ(info->length, 0u);
    EXPECT_EQ(info->glFormat, kImageGLRGBA);
    EXPECT_TRUE(info->freeData);
}

}  // namespace
