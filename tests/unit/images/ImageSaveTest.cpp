// Saving RGB and RGBA images as PNG and JPEG, read back by the decoders.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ImageTestSupport.h"
#include "platform/FileUtils.h"
#include "platform/Log.h"

namespace tarvo2d {
namespace testing {
namespace {

namespace fs = std::filesystem;
using PF = Image::PixelFormat;
using Format = Image::Format;

// Each test gets a fresh temporary directory, removed again in TearDown, and log output is
// captured in _quiet for the whole test.
class ImageSave : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs the writable buffer from
        // pattern.data(). It returns null on failure, and the ASSERT then ends SetUp before _dir
        // is set.
        std::string pattern = (fs::temp_directory_path() / "tarvo-images-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
        // Saving goes through the FileUtils singleton, so it must exist before any test body runs.
        ASSERT_NE(FileUtils::getInstance(), nullptr);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps TearDown from throwing when the directory is already gone
        // or cannot be removed.
        fs::remove_all(_dir, ec);
    }
    std::string path(const std::string& name) const { return (_dir / name).string(); }

    static Bytes readAll(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        // istreambuf_iterator copies raw bytes without skipping whitespace. A missing file yields
        // an empty Bytes rather than an error.
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // RGBA pattern image.
    static void makeRgba(Image& image) {
        const Bytes pixels = patternPixels(4);
        // Width 4, height 3, 8 bits per component: the 4 x 3 x 4 = 48 bytes of patternPixels(4).
        ASSERT_TRUE(image.initWithRawData(pixels.data(), static_cast<ptrdiff_t>(pixels.size()), 4, 3, 8));
    }

    fs::path _dir;
    ScopedLogCapture _quiet;
};

TEST_F(ImageSave, PngRoundTripsWithAndWithoutAlpha) {
    Image source;
    makeRgba(source);
    struct Case {
        const char* name;
        bool toRGB;
        PF readBack;
        int channels;
    };
    // With toRGB set, the alpha channel is dropped. The file then reads back as RGB888 holding the
    // 3-channel pattern, 4 x 3 x 3 = 36 bytes.
    for (const Case& c : {Case{"rgba.png", false, PF::RGBA8888, 4}, Case{"rgb.png", true, PF::RGB888, 3}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(tarvo2d::saveImageFile(source, path(c.name), c.toRGB));
        const Bytes file = readAll(path(c.name));
        Image back;
        ASSERT_TRUE(tarvo2d::decodeImage(back, file.data(), static_cast<ptrdiff_t>(file.size())));
        EXPECT_EQ(back.getFileType(), Format::PNG);
        EXPECT_EQ(back.getRenderFormat(), c.readBack);
        // PNG is lossless, so the pixels must match exactly.
        EXPECT_EQ(Bytes(back.getData(), back.getData() + back.getDataLen()), patternPixels(c.channels));
    }
}

TEST_F(ImageSave, RgbImagesSaveAsRgbPng) {
    const Bytes file = readFixture("rgb.png");
    Image rgb;
    ASSERT_TRUE(tarvo2d::decodeImage(rgb, file.data(), static_cast<ptrdiff_t>(file.size())));
    // toRGB is false here, yet the readback is still RGB888. Saving an RGB image adds no alpha
    // channel.
    ASSERT_TRUE(tarvo2d::saveImageFile(rgb, path("copy.png"), false));
    const Bytes saved = readAll(path("copy.png"));
    Image back;
    ASSERT_TRUE(tarvo2d::decodeImage(back, saved.data(), static_cast<ptrdiff_t>(saved.size())));
    EXPECT_EQ(back.getRenderFormat(), PF::RGB888);
    EXPECT_EQ(Bytes(back.getData(), back.getData() + back.getDataLen()), patternPixels(3));
}

TEST_F(ImageSave, JpegIsChosenByTheLowerCasedExtension) {
    // Flat colours survive JPEG closely.
    Bytes flat;
    // 256 RGBA pixels of 4 bytes each. JPEG keeps no alpha, so the 7 is lost and the readback is
    // RGB888.
    for (int i = 0; i < 16 * 16; ++i) flat.insert(flat.end(), {200, 100, 50, 7});
    Image source;
    ASSERT_TRUE(source.initWithRawData(flat.data(), static_cast<ptrdiff_t>(flat.size()), 16, 16, 8));
    // The upper-case ".JPG" still selects the JPEG encoder.
    ASSERT_TRUE(tarvo2d::saveImageFile(source, path("flat.JPG")));
    const Bytes file = readAll(path("flat.JPG"));
    ASSERT_GT(file.size(), 2u);
    Image back;
    ASSERT_TRUE(tarvo2d::decodeImage(back, file.data(), static_cast<ptrdiff_t>(file.size())));
    EXPECT_EQ(back.getFileType(), Format::JPG);
    EXPECT_EQ(back.getRenderFormat(), PF::RGB888);
    // The loop steps 3 bytes per RGB pixel and allows a tolerance of 3 per channel for the lossy
    // encoding.
    for (ptrdiff_t i = 0; i < back.getDataLen(); i += 3) {
        ASSERT_NEAR(back.getData()[i], 200, 3);
        ASSERT_NEAR(back.getData()[i + 1], 100, 3);
        ASSERT_NEAR(back.getData()[i + 2], 50, 3);
    }
}

TEST_F(ImageSave, RefusedCasesWriteNothing) {
    Image rgba;
    makeRgba(rgba);
    // ".jpeg" is refused, even though ".jpg" in any case is accepted.
    EXPECT_FALSE(tarvo2d::saveImageFile(rgba, path("a.jpeg")));
    EXPECT_FALSE(tarvo2d::saveImageFile(rgba, path("a.bmp")));
    EXPECT_FALSE(tarvo2d::saveImageFile(rgba, path("noextension")));
    // The parent directories do not exist, so opening the file fails.
    EXPECT_FALSE(tarvo2d::saveImageFile(rgba, path("missing/dir/a.png")));

    // Only RGB888 and RGBA8888 are written.
    const Bytes grey = readFixture("grey.png");
    Image i8;
    ASSERT_TRUE(tarvo2d::decodeImage(i8, grey.data(), static_cast<ptrdiff_t>(grey.size())));
    EXPECT_FALSE(tarvo2d::saveImageFile(i8, path("grey.png")));
    const Bytes dds = readFixture("dxt5.dds");
    Image compressed;
    ASSERT_TRUE(tarvo2d::decodeImage(compressed, dds.data(), static_cast<ptrdiff_t>(dds.size())));
    EXPECT_FALSE(tarvo2d::saveImageFile(compressed, path("dds.png")));
    Image empty;
    EXPECT_FALSE(tarvo2d::saveImageFile(empty, path("empty.png")));

    // "missing/dir/a.png" is not listed because its directory cannot exist.
    for (const char* name : {"a.jpeg", "a.bmp", "noextension", "grey.png", "dds.png", "empty.png"}) {
        EXPECT_FALSE(fs::exists(_dir / name)) << name;
    }
}

// An encoder error (libjpeg refuses more than 65500 pixels across) answers
// false, keeps the process alive and leaves no file, not even a partial one;
// an existing file stays as it was.
TEST_F(ImageSave, EncoderErrorsLeaveNoPartialFile) {
    const int width = 70000;
    // One row of 70000 pixels at 4 bytes each is 280000 bytes, all set to 128.
    Bytes wide(static_cast<size_t>(width) * 4, 128);
    Image image;
    ASSERT_TRUE(image.initWithRawData(wide.data(), static_cast<ptrdiff_t>(wide.size()), width, 1, 8));
    EXPECT_FALSE(tarvo2d::saveImageFile(image, path("wide.jpg")));
    EXPECT_FALSE(fs::exists(_dir / "wide.jpg"));
    EXPECT_NE(_quiet.out().find("Image: JPEG encoding failed"), std::string::npos) << _quiet.out();

    {
        // The temporary stream is flushed and closed at the end of the statement, leaving exactly
        // the three bytes "old" with no newline.
        std::ofstream(path("keep.jpg")) << "old";
    }
    EXPECT_FALSE(tarvo2d::saveImageFile(image, path("keep.jpg")));
    EXPECT_EQ(readAll(path("keep.jpg")), (Bytes{'o', 'l', 'd'}));
}

}  // namespace
}  // namespace testing
}  // namespace tarvo2d
