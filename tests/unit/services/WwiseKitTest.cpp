// The Wwise-style kit of this build and the bridge's IO object handling.
#include "ZemWwiseEngine.h"
#include "wwise/WwiseSound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class WwiseKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvo-wwise-XXXXXX";
        // mkdtemp replaces the XXXXXX of the local array in place and returns a pointer into it,
        // so the name is copied into _dir while the array is still alive.
        _dir = mkdtemp(pattern);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps teardown from throwing when the directory is already gone
        // or only partly removable.
        std::filesystem::remove_all(_dir, ignored);
    }
    void write(const std::string& name, const std::string& text) {
        // The temporary stream is flushed and closed at the end of this statement, so the bank
        // file is complete before any later LoadBank reads it.
        std::ofstream(_dir + "/" + name, std::ios::binary) << text;
    }
    std::string _dir;
};

}  // namespace

TEST_F(WwiseKitTest, TheIoObjectLeavesTheStreamManagerBeforeItIsDeleted) {
    auto* engine = new ZemWwiseEngine();
    ASSERT_TRUE(engine->init(_dir));
    EXPECT_EQ(AK::StreamMgr::GetFileLocationResolver(), engine->io());
    EXPECT_TRUE(engine->io()->usesStreamCache());
    // Deleting without uninit checks that the destructor itself unregisters the IO object as the
    // stream manager's file location resolver.
    delete engine;  // without uninit first
    EXPECT_EQ(AK::StreamMgr::GetFileLocationResolver(), nullptr);
    AkBankID id = 0;
    EXPECT_EQ(AK::SoundEngine::LoadBank("Any", id), AK_FileNotFound) << "no resolver: nothing is found";
    // A second engine that never initialised is uninitialised, and the snapshot must then report
    // neither a sound engine nor a stream manager still live.
    ZemWwiseEngine other;
    other.uninit();
    EXPECT_FALSE(AK::Local::snapshot().sound);
    EXPECT_FALSE(AK::Local::snapshot().stream);
}

TEST_F(WwiseKitTest, MalformedBanksAreRefused) {
    ZemWwiseEngine engine;
    ASSERT_TRUE(engine.init(_dir));
    const char* bad[] = {
        "event\n",                       // no name
        "event E\n",                     // no length
        "event E -1\n",                  // negative length
        "event E 10 20 late\n",          // marker past the end
        "event E 10 5\n",                // marker without label
        "event E 10 x\n",                // not a number
        "sound E 10\n",                  // unknown kind
        "event E 99999999999999999999\n",
    };
    int n = 0;
    for (const char* text : bad) {
        // Each malformed text goes into its own file, so a refused bank never shares a name with
        // an earlier one.
        const std::string name = "Bad" + std::to_string(n++) + ".bnk";
        write(name, text);
        AkBankID id = 0;
        EXPECT_NE(AK::SoundEngine::LoadBank(name.c_str(), id), AK_Success) << text;
    }
    write("Good.bnk", "# comment only line\n\nevent E 10 5 a 5 b # two markers at one time\ntrigger T\n");
    AkBankID id = 0;
    EXPECT_EQ(AK::SoundEngine::LoadBank("Good.bnk", id), AK_Success);
    // The id equals the hash of the same name in other letter case, so the id is derived from the
    // name without regard to case.
    EXPECT_EQ(id, AK::SoundEngine::GetIDFromString("good.BNK"));
    EXPECT_EQ(AK::SoundEngine::UnloadBank("Good.bnk", nullptr), AK_Success);
    // The second unload finds nothing, which shows the first one removed the bank.
    EXPECT_EQ(AK::SoundEngine::UnloadBank("Good.bnk", nullptr), AK_IDNotFound);
    engine.uninit();
}

TEST_F(WwiseKitTest, NamesHashWithLowerCaseFnv1a) {
    // 32-bit FNV-1a of "play_hit".
    uint32_t hash = 2166136261u;
    for (char c : std::string("play_hit")) {
        // Casting through unsigned char keeps bytes above 0x7F from sign-extending before the xor.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    EXPECT_EQ(AK::SoundEngine::GetIDFromString("Play_Hit"), hash);
}
