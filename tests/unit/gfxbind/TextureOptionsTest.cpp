// Texture descriptions read from script values: the option records' keys and
// defaults, and the packed sub-image record checked against its typed array.
#include <gtest/gtest.h>

#include "platform/Log.h"
#include "scripting/js-bindings/auto/jsb_gfx_auto.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "support/EngineSupport.h"

#include <string>

namespace {

using tarvo2d::renderer::Texture;

// Each test starts the script engine with one registration callback that does nothing but return
// true, evaluates scripts through eval(), and cleans the engine up afterwards.
class ScriptValues : public ::testing::Test {
protected:
    void SetUp() override {
        _engine = se::ScriptEngine::getInstance();
        ASSERT_TRUE(enginetest::start({[](se::Object*) { return true; }}));
    }
    void TearDown() override { _engine->cleanup(); }
    // Evaluates `code` as the file "test.js" and returns its value; a failed evaluation is
    // reported together with its source, but the test goes on.
    se::Value eval(const std::string& code) {
        se::Value result;
        EXPECT_TRUE(_engine->evalString(code.c_str(), static_cast<ssize_t>(code.size()), &result, "test.js")) << code;
        return result;
    }
    se::ScriptEngine* _engine = nullptr;
};

// A view of `viewBytes` bytes at `offset` into a buffer, starting with the
// header words given (the rest zero).
std::string subImageScript(int bufferBytes, int offset, int viewBytes, const std::string& words) {
    // The header words are written as little-endian 32-bit values from `offset`, so they begin the
    // returned view; the buffer may reach past the view, as in 48, 4, 40, where the view covers
    // bytes 4 to 43.
    return "(function() { var b = new ArrayBuffer(" + std::to_string(bufferBytes) + ");"
           "var w = [" + words + "]; var d = new DataView(b, " + std::to_string(offset) + ");"
           "for (var i = 0; i < w.length; ++i) d.setUint32(i * 4, w[i], true);"
           "return new Uint8Array(b, " + std::to_string(offset) + ", " + std::to_string(viewBytes) + "); })()";
}

TEST_F(ScriptValues, SubImageRecordMustHoldItsHeaderAndPixels) {
    struct Case {
        const char* what;
        int bufferBytes, offset, viewBytes;
        std::string words;
        bool ok;
    };
    // The header is eight words (32 bytes) and its last word is the pixel byte count, so a record
    // passes when 32 plus that count fits the view: 32 + 8 = 40 passes, 32 + 9 = 41 fails, and 32
    // + 16 = 48 fails because only the buffer, not the view, holds 48 bytes. 32 + 4294967295 must
    // be refused rather than wrap round to a small length.
    const Case cases[] = {
        {"exact", 40, 0, 40, "1,2,3,4,5,1,0,8", true},
        {"view inside its buffer", 48, 4, 40, "1,2,3,4,5,1,0,8", true},
        {"no pixels", 32, 0, 32, "0,0,0,0,0,0,0,0", true},
        {"fewer pixels than announced", 40, 0, 40, "1,2,3,4,5,1,0,9", false},
        {"the buffer has them, the view not", 48, 0, 40, "1,2,3,4,5,1,0,16", false},
        {"shorter than a header", 31, 0, 31, "", false},
        {"length that would wrap", 40, 0, 40, "0,0,0,0,0,0,0,4294967295", false},
    };
    for (const Case& c : cases) {
        Texture::SubImageOption option;
        // A fresh capture for each case, so the failure message found belongs to this case alone.
        tarvo2d::ScopedLogCapture log;
        const bool ok = seval_to_TextureSubImageOption(eval(subImageScript(c.bufferBytes, c.offset, c.viewBytes, c.words)),
                                                       &option);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (!c.ok) {
            EXPECT_NE(log.all().find("Convert parameter to TextureSubImageOption failed!"), std::string::npos) << c.what;
        }
    }
    Texture::SubImageOption option;
    // 65537 is 0x10001, and x keeps only its low 16 bits, giving 1; 261 is 0x105, and level keeps
    // only its low 8 bits, giving 5; word 6 (1) sets flipY and word 7 (0) leaves premultiplyAlpha
    // false.
    ASSERT_TRUE(seval_to_TextureSubImageOption(eval(subImageScript(48, 4, 40, "65537,2,3,4,261,1,0,8")), &option));
    EXPECT_EQ(option.x, 1);  // low 16 bits
    EXPECT_EQ(option.y, 2);
    EXPECT_EQ(option.width, 3);
    EXPECT_EQ(option.height, 4);
    EXPECT_EQ(option.level, 5);  // low 8 bits
    EXPECT_TRUE(option.flipY);
    EXPECT_FALSE(option.premultiplyAlpha);
    EXPECT_EQ(option.length, 8u);

    tarvo2d::ScopedLogCapture log;
    // A plain array or a number is not a typed array and is refused.
    EXPECT_FALSE(seval_to_TextureSubImageOption(eval("[1, 2, 3]"), &option));
    EXPECT_FALSE(seval_to_TextureSubImageOption(eval("7"), &option));
}

TEST_F(ScriptValues, TextureOptionsKeepDefaultsForMissingKeys) {
    Texture::Options options;
    // An empty object sets no key, so each field keeps its default.
    ASSERT_TRUE(seval_to_TextureOptions(eval("({})"), &options));
    EXPECT_TRUE(options.images.empty());
    EXPECT_EQ(options.width, 4);
    EXPECT_EQ(options.height, 4);
    EXPECT_EQ(options.glInternalFormat, 0x1908u);
    EXPECT_EQ(options.glFormat, 0x1907u);
    EXPECT_EQ(options.glType, 0x1401u);
    EXPECT_EQ(options.anisotropy, 1u);
    EXPECT_EQ(options.wrapS, 0x812F);
    EXPECT_FALSE(options.hasMipmap);

    Texture::Options set;
    tarvo2d::ScopedLogCapture log;
    // 'x' is skipped with a log line while null stays as an entry with no data, so four images
    // give three; the Float32Array of 2 gives length 8, a count of bytes. Keys set to undefined
    // keep their defaults, and flipY: 1 counts as true.
    ASSERT_TRUE(seval_to_TextureOptions(
        eval("({images: [new Uint8Array(16), null, 'x', new Float32Array(2)], genMipmaps: true, width: 8, height: 2,"
             " glFormat: 0x1908, anisotropy: undefined, minFilter: 0, wrapT: 0x2901, flipY: 1, compressed: undefined})"),
        &set));
    ASSERT_EQ(set.images.size(), 3u);
    EXPECT_EQ(set.images[0].length, 16u);
    EXPECT_EQ(set.images[1].data, nullptr);
    EXPECT_EQ(set.images[2].length, 8u);
    EXPECT_NE(log.all().find("Texture image isn't a typed array object or null!"), std::string::npos);
    EXPECT_TRUE(set.hasMipmap);
    EXPECT_EQ(set.width, 8);
    EXPECT_EQ(set.height, 2);
    EXPECT_EQ(set.glFormat, 0x1908u);
    EXPECT_EQ(set.anisotropy, 1u);
    EXPECT_EQ(set.minFilter, Texture::Filter::NEAREST);
    EXPECT_EQ(set.wrapT, 0x2901);
    EXPECT_TRUE(set.flipY);
    EXPECT_FALSE(set.compressed);

    // A value that is not an object fails the whole conversion.
    EXPECT_FALSE(seval_to_TextureOptions(eval("5"), &set));
    EXPECT_NE(log.all().find("Convert parameter to TextureOption failed!"), std::string::npos);
}

TEST_F(ScriptValues, TextureImageOptionDefaults) {
    Texture::ImageOption option;
    // An image that is not a typed array leaves data null without failing, and width and height
    // keep 4.
    ASSERT_TRUE(seval_to_TextureImageOption(eval("({image: [1, 2], level: 2})"), &option));
    EXPECT_EQ(option.data, nullptr);  // not a typed array: no image
    EXPECT_EQ(option.width, 4);
    EXPECT_EQ(option.height, 4);
    EXPECT_EQ(option.level, 2u);
    // The same option is reused: length takes the array's 12 bytes.
    ASSERT_TRUE(seval_to_TextureImageOption(eval("({image: new Uint8Array(12), width: 3, height: 1})"), &option));
    EXPECT_EQ(option.length, 12u);
    EXPECT_EQ(option.width, 3);
    tarvo2d::ScopedLogCapture log;
    // null is not an object and is refused.
    EXPECT_FALSE(seval_to_TextureImageOption(eval("null"), &option));
    EXPECT_NE(log.all().find("Convert parameter to TextureImageOption failed!"), std::string::npos);
}

}  // namespace
