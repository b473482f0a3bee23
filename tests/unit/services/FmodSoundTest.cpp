// The FMOD-style sound player over this build's kit (OpenAL Soft's null
// output): ids, groups and mute, the angle, distance and reverb tables,
// release of finished sounds and the facade's listener memory.
#include "KavAudio.h"
#include "KavSoundDecoder.h"
#include "ZemSpeecher.h"
#include "gcloudvoice/WaveFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Sound goes nowhere; set before any device is opened.
const bool kNullOutput = setenv("ALSOFT_DRIVERS", "null", 0) == 0;

// Each test gets its own temporary folder holding a 30 s silent wave, a 0.1 s silent wave and a
// file that is not a sound, plus the shared player. TearDown destroys the player and clears the
// decoder, so the next SetUp starts afresh.
class FmodSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops at once if the null driver could not be chosen, since a real device would then be
        // opened.
        ASSERT_TRUE(kNullOutput);
        char pattern[] = "/tmp/tarvo-fmod-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable array.
        _dir = mkdtemp(pattern);
        // 16000 frames per second times 30 gives 30 s of silence at 16 kHz, long enough to keep
        // playing through any test.
        write("long.wav", 16000, 16000 * 30);
        write("short.wav", 16000, 1600);  // 0.1 s
        std::ofstream(_dir / "junk.wav") << "not a sound";
        _player = KavAudio::getInstance();  // installs the game's decoder
    }
    void TearDown() override {
        KavAudio::destroyInstance();
        // Clears the decoder that getInstance installed, so a test that swapped it leaves no
        // trace.
        setSoundDecoder(nullptr);
        // Removal errors are ignored so that a leftover file cannot fail the teardown.
        std::error_code ignored;
        fs::remove_all(_dir, ignored);
    }
    void write(const std::string& name, uint32_t rate, uint32_t frames) {
        const std::vector<uint8_t> wave = gcloud_voice::makeSilentWave(rate, frames);
        std::ofstream(_dir / name, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), wave.size());
    }
    std::string path(const std::string& name) { return (_dir / name).string(); }
    // Plays the long sound with one fixed set of the remaining arguments; only the form and the
    // group vary.
    int playLong(const std::string& form, const std::string& group) {
        return _player->playSound(path("long.wav"), form, group, false, true, 1, 100);
    }
    fs::path _dir;
    KavAudio* _player = nullptr;
};

}  // namespace

// Ids come from one counter that moves only on success. The first sound gets 1, the two failures
// return 0 and take no id, the music gets 2, the memory play 3, the play without a decoder 0, and
// the next play 4.
TEST_F(FmodSoundTest, IdsCountUpAndAFailedPlayUsesNone) {
    EXPECT_TRUE(_player->system()->hasOutput()) << "OpenAL Soft's null output";
    EXPECT_EQ(playLong("3d", ""), 1);
    EXPECT_EQ(_player->playSound(path("missing.wav"), "3d", "", false, true, 1, 100), 0);
    EXPECT_EQ(_player->playSound(path("junk.wav"), "3d", "", false, true, 1, 100), 0);
    EXPECT_EQ(_player->groupOf("never"), nullptr) << "a failed play makes no group";
    EXPECT_EQ(_player->playMusic(path("long.wav"), "tts", false), 2);
    EXPECT_TRUE(_player->isPlaying(2));
    _player->stop(2);
    EXPECT_FALSE(_player->isPlaying(2));
    _player->stop(2);  // nothing
    // Reads the whole file into a string so the same wave can be played from memory.
    const std::string bytes = [&] {
        std::ifstream in(path("long.wav"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    EXPECT_EQ(_player->playFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                      "", true, false, 1, 50),
              3);
    // With no decoder installed, no file can be turned into samples, so plays fail until
    // installSoundDecoder puts the decoder back.
    setSoundDecoder(nullptr);
    EXPECT_EQ(playLong("3d", ""), 0) << "no decoder: nothing plays";
    installSoundDecoder();
    EXPECT_EQ(playLong("3d", ""), 4);
}

TEST_F(FmodSoundTest, GroupsAreMadePerPlayAndMutedByName) {
    // Every play that names a group makes a new group, and lookup by name finds only the newest
    // one.
    const int first = playLong("3d", "sfx");
    FMOD::ChannelGroup* older = _player->groupOf("sfx");
    const int second = playLong("3d", "sfx");
    FMOD::ChannelGroup* newer = _player->groupOf("sfx");
    ASSERT_NE(older, newer) << "a second group of the same name";
    const int music = _player->playMusic(path("long.wav"), "music", true);
    FMOD::System* system = _player->system();
    // Muting by name reaches only the newest `sfx` group, so the first sound keeps full gain.
    _player->setGroupMute(true, "sfx");
    EXPECT_EQ(system->effectiveGain(_player->channelOf(first)), 1.0f) << "the older group is not reached by name";
    EXPECT_EQ(system->effectiveGain(_player->channelOf(second)), 0.0f);
    _player->setGroupMute(true, "nothing");  // no such group: nothing
    // An empty name means the master group, which silences every channel, the music included.
    _player->setGroupMute(true, "");
    EXPECT_EQ(system->effectiveGain(_player->channelOf(first)), 0.0f) << "the master mutes everything";
    EXPECT_EQ(system->effectiveGain(_player->channelOf(music)), 0.0f);
    // Unmuting both restores full gain before the volume check below.
    _player->setGroupMute(false, "");
    _player->setGroupMute(false, "sfx");
    _player->setVolume(music, 0.25f);
    // With no mute in force, the effective gain equals the channel volume just set.
    EXPECT_EQ(system->effectiveGain(_player->channelOf(music)), 0.25f);
}

TEST_F(FmodSoundTest, ListenerAngleTable) {
    struct Case {
        float angle;
        float x, z;
    };
    const Case cases[] = {{0, 0, 1}, {90, 1, 0}, {180, 0, -1}, {270, -1, 0}, {45, 0.70710677f, 0.70710677f},
                          {360, 0, 0}, {-10, 0, 0}, {400, 0, 0}};
    for (const Case& c : cases) {
        const FMOD_VECTOR f = KavAudio::forwardForAngle(c.angle);
        EXPECT_NEAR(f.x, c.x, 1e-6) << c.angle;
        // The forward vector stays flat: y is 0 for every case.
        EXPECT_EQ(f.y, 0.0f) << c.angle;
        EXPECT_NEAR(f.z, c.z, 1e-6) << c.angle;
    }
    // Setting the angle stores the same forward vector on listener 0.
    _player->setListenerAngle(90);
    FMOD_VECTOR forward;
    _player->system()->get3DListenerAttributes(0, nullptr, nullptr, &forward, nullptr);
    EXPECT_NEAR(forward.x, 1.0f, 1e-6);
}

TEST_F(FmodSoundTest, TwoDSoundsTakeTheirLevelFromTheDistance) {
    struct Case {
        float distance;
        float level;
    };
    // Below 11 the level is 0. From 11 to 20 it is (distance - 10) / 10, so 15 gives 0.5. From 20
    // on it holds at 1.
    const Case cases[] = {{0, 0}, {10.9f, 0}, {11, 0.1f}, {15, 0.5f}, {20, 1}, {35, 1}};
    for (const Case& c : cases) {
        EXPECT_NEAR(KavAudio::levelForDistance(c.distance), c.level, 1e-6) << c.distance;
    }
    const int flat = playLong("2d", "");
    const int spatial = playLong("3d", "");
    // The 3D sound gets an explicit level first, to show that position changes leave its level
    // alone.
    _player->set3DLevel(spatial, 0.7f);
    // At 15 units from the listener at the origin, the 2D sound's level becomes 0.5.
    _player->set3DPosition(flat, 15, 0, 0);
    _player->set3DPosition(spatial, 15, 0, 0);
    float level = -1;
    _player->channelOf(flat)->get3DLevel(&level);
    EXPECT_NEAR(level, 0.5f, 1e-6);
    _player->channelOf(spatial)->get3DLevel(&level);
    EXPECT_NEAR(level, 0.7f, 1e-6) << "other kinds keep their level";
    // Moving the listener recomputes 2D levels on its own. The sound is now 3 units away, which is
    // under 11, so its level drops to 0.
    _player->setListenerPosition(12, 0, 0);
    _player->channelOf(flat)->get3DLevel(&level);
    EXPECT_EQ(level, 0.0f);
}

TEST_F(FmodSoundTest, ReverbPresetsMatchExactly) {
    // Turning a preset on copies its properties exactly, so the decay time equals the preset's own
    // value.
    _player->setReverbPreset("room");
    EXPECT_TRUE(_player->system()->reverbOn());
    const FMOD_REVERB_PROPERTIES room = EFX_REVERB_PRESET_ROOM;
    EXPECT_EQ(_player->system()->reverbDecayTime(), room.flDecayTime);
    // The name keeps its double t, while the properties are those of the carpeted-hallway preset.
    _player->setReverbPreset("carpettedhallway");
    const FMOD_REVERB_PROPERTIES hallway = EFX_REVERB_PRESET_CARPETEDHALLWAY;
    EXPECT_EQ(_player->system()->reverbDecayTime(), hallway.flDecayTime);
    // An unknown name, here one differing only in case, switches reverb off instead of keeping the
    // last preset.
    _player->setReverbPreset("Room");
    EXPECT_FALSE(_player->system()->reverbOn()) << "case matters: no properties";
    // Every one of these 21 names must resolve to a preset.
    for (const char* name : {"room", "bathroom", "livingroom", "stoneroom", "auditorium", "concerthall", "cave",
                             "arena", "hangar", "carpettedhallway", "hallway", "stonecorridor", "alley", "forest",
                             "city", "mountains", "quarry", "plain", "parkinglot", "sewerpipe", "underwater"}) {
        EXPECT_NE(KavAudio::reverbPreset(name), nullptr) << name;
    }
}

TEST_F(FmodSoundTest, FinishedSoundsAreReleasedAtTheNextUpdate) {
    // The short sound lasts 0.1 s, well within the loop's limit of 300 rounds of 5 ms.
    const int id = _player->playSound(path("short.wav"), "3d", "", false, true, 1, 100);
    ASSERT_GT(id, 0);
    EXPECT_EQ(_player->soundCount(), 1u);
    // Release happens only inside update, so the loop must keep calling it. The count drops once
    // update sees that the sound has finished.
    for (int i = 0; i < 300 && _player->soundCount() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        _player->update();
    }
    EXPECT_EQ(_player->soundCount(), 0u);
    EXPECT_FALSE(_player->isPlaying(id));
    _player->stop(id);  // nothing
    EXPECT_EQ(_player->system()->liveChannels(), 0) << "the channel record went with it";
}

TEST_F(FmodSoundTest, TheFacadeFillsInTheListenersCoordinates) {
    // The facade's static calls return 0 before getInstance has made the facade.
    EXPECT_EQ(ZemAudioEngine::playMusic(path("long.wav").c_str(), "tts", false), 0) << "no facade yet";
    ZemAudioEngine::getInstance();
    const int id = ZemAudioEngine::playSound(path("long.wav").c_str(), "", false, true, 1, 100);
    ASSERT_GT(id, 0);
    FMOD_VECTOR position;
    // -10000 in x or z stands for the listener's coordinate. With the listener still at the
    // origin, the channel ends at (0, 5, 0), with y taken as given.
    ZemAudioEngine::set3DPosition(id, -10000, 5, -10000);
    KavAudio::getInstance()->channelOf(id)->get3DAttributes(&position, nullptr);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 5.0f);
    EXPECT_EQ(position.z, 0.0f);
    // After the listener moves to (7, 8, 9), the same call places the sound at x 7 and z 9. The y
    // stays 5, and the listener's y is not used.
    ZemAudioEngine::setListenerPosition(7, 8, 9);
    ZemAudioEngine::set3DPosition(id, -10000, 5, -10000);
    KavAudio::getInstance()->channelOf(id)->get3DAttributes(&position, nullptr);
    EXPECT_EQ(position.x, 7.0f);
    EXPECT_EQ(position.z, 9.0f);
    // Muting and unmuting the master group go through the facade's static calls.
    ZemAudioEngine::muteGroup("");
    ZemAudioEngine::unmuteGroup("");
    ZemAudioEngine::stop(id);
    EXPECT_FALSE(ZemAudioEngine::isPlaying(id));
    // After destroyInstance the facade is gone again, so plays return 0.
    ZemAudioEngine::destroyInstance();
    EXPECT_EQ(ZemAudioEngine::playMusic(path("long.wav").c_str(), "tts", false), 0);
    // The fixture's pointer is fetched anew so that TearDown works on the current player.
    _player = KavAudio::getInstance();
}

TEST_F(FmodSoundTest, SpeechPlaysThroughTheFacadeInTheTtsGroup) {
    ZemAudioEngine::getInstance();
    // This player goes through the facade made just above.
    FmodSpeechPlayer speech;
    const int id = speech.playMusic(path("long.wav"), "tts", false);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(speech.isPlaying(id));
    // Playing in group `tts` made that group on the shared player.
    EXPECT_NE(KavAudio::getInstance()->groupOf("tts"), nullptr);
    // The listener-coordinate marker is accepted here too.
    speech.set3DPosition(id, -10000, 1, 2);
    speech.stop(id);
    EXPECT_FALSE(speech.isPlaying(id));
    // An undecodable file gives 0, the same failure value the player uses.
    EXPECT_EQ(speech.playMusic(path("junk.wav"), "tts", false), 0);
    ZemAudioEngine::destroyInstance();
}
