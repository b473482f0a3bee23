// Text-to-speech over this build's synthesizer: the speech file's bytes,
// the kit's failures, and newest-request-wins driven by the kit's latch.
#include "ZemSpeecher.h"
#include "KavAudio.h"

#include "msc/SpeechSynthesis.h"
#include "platform/Log.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;

// Records what is played and stopped; every play succeeds.
class RecordingPlayer : public SpeechPlayer {
public:
    // Records the path, group, loop flag and the kit's last synthesized text, so a test can tell
    // which request's speech reached playback. Ids run 101, 102 and so on.
    int playMusic(const std::string& path, const std::string& group, bool loop) override {
        // Plays and stops can come from request threads, hence the lock.
        std::lock_guard<std::mutex> lock(mutex);
        played.push_back(path + "|" + group + "|" + (loop ? "loop" : "once") + "|" + msc::local::counters().lastText);
        return ++lastId;
    }
    void stop(int id) override {
        std::lock_guard<std::mutex> lock(mutex);
        stopped.push_back(id);
    }
    // Reports every id as not playing.
    bool isPlaying(int) override { return false; }
    void set3DPosition(int, float, float, float) override {}
    std::mutex mutex;
    std::vector<std::string> played;
    std::vector<int> stopped;
    int lastId = 100;
};

// Polls once per millisecond for about 2 s and gives the condition one last check on the way out.
bool waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

class SpeechTest : public ::testing::Test {
protected:
    // Each test works in a fresh temporary folder that becomes the current directory, so the
    // speech file lands in its `msc` subfolder. The kit's counters are reset, and the recording
    // player replaces the default one.
    void SetUp() override {
        char pattern[] = "/tmp/tarvo-tts-XXXXXX";
        _dir = mkdtemp(pattern);
        fs::create_directories(_dir / "msc");
        _previous = fs::current_path();
        fs::current_path(_dir);
        msc::local::reset();
        _player = std::make_shared<RecordingPlayer>();
        setSpeechPlayer(_player);
    }
    // Kit state is reset and pending requests are joined before the player and the singleton go.
    // The old directory is restored before the folder is removed.
    void TearDown() override {
        msc::local::reset();
        joinSpeechRequests();
        setSpeechPlayer(nullptr);
        ZemSpeecher::destroy();
        fs::current_path(_previous);
        std::error_code ignored;
        fs::remove_all(_dir, ignored);
    }
    // Session parameters built from the default settings.
    std::string params() { return ZemSpeecher::sessionParameters(SpeechSettings()); }
    fs::path _dir;
    fs::path _previous;
    std::shared_ptr<RecordingPlayer> _player;
};

}  // namespace

TEST_F(SpeechTest, TheSpeechFileIsAPcmWaveWithItsSizesFilledIn) {
    // Synthesis runs inside a login. The same text is synthesized twice so the two files can be
    // compared.
    ASSERT_EQ(msc::MSPLogin(nullptr, nullptr, "appid = a3e2d91f, work_dir = ."), 0);
    ASSERT_EQ(ZemSpeecher::synthesizeToWaveFile("ab c", "first.wav", params().c_str()), 0);
    ASSERT_EQ(ZemSpeecher::synthesizeToWaveFile("ab c", "second.wav", params().c_str()), 0);
    msc::MSPLogout();
    const std::string bytes = readFile("first.wav");
    ASSERT_GT(bytes.size(), 44u);
    // Everything past the 44-byte header is sample data.
    const uint32_t data = static_cast<uint32_t>(bytes.size() - 44);
    // Four chunks (one per code point, the blank silent) of 80 ms * 50 / 70.
    EXPECT_EQ(data, 4u * 2u * (16000u * (80u * 50u / 70u) / 1000u));
    // The RIFF size is 36 + data and the data size is data, each written little-endian one byte at
    // a time. The rest of the header is fixed.
    const unsigned char expected[44] = {
        'R', 'I', 'F', 'F', static_cast<unsigned char>(36 + data), static_cast<unsigned char>((36 + data) >> 8),
        static_cast<unsigned char>((36 + data) >> 16), static_cast<unsigned char>((36 + data) >> 24),
        'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x80, 0x3E, 0, 0, 0x00, 0x7D, 0, 0, 2, 0, 16,
        0, 'd', 'a', 't', 'a', static_cast<unsigned char>(data), static_cast<unsigned char>(data >> 8),
        static_cast<unsigned char>(data >> 16), static_cast<unsigned char>(data >> 24)};
    EXPECT_EQ(bytes.substr(0, 44), std::string(reinterpret_cast<const char*>(expected), 44));
    EXPECT_EQ(readFile("second.wav"), bytes) << "the same text gives the same bytes";
}

TEST_F(SpeechTest, KitFailuresNameTheCallAndTheirCode) {
    struct Case {
        msc::local::Call call;
        int skip;
        const char* line;
        int endedSessions;
    };
    // Each row fails one kit call with code 777, and the AudioGet row passes a skip of 2. A failed
    // begin leaves no session to end, while each later failure still ends the session once, even
    // when the end call is the one that fails.
    const Case cases[] = {
        {msc::local::Call::SessionBegin, 0, "QTTSSessionBegin failed, error code: 777.", 0},
        {msc::local::Call::TextPut, 0, "QTTSTextPut failed, error code: 777.", 1},
        {msc::local::Call::AudioGet, 2, "QTTSAudioGet failed, error code: 777.", 1},
        {msc::local::Call::SessionEnd, 0, "QTTSSessionEnd failed, error code: 777.", 1},
    };
    ASSERT_EQ(msc::MSPLogin(nullptr, nullptr, "appid = x"), 0);
    for (const Case& c : cases) {
        msc::local::reset();
        msc::local::failNext(c.call, 777, c.skip);
        tarvo2d::ScopedLogCapture capture;
        // The failing code comes back as the return value and is named in the log.
        EXPECT_EQ(ZemSpeecher::synthesizeToWaveFile("hello", "out.wav", params().c_str()), 777) << c.line;
        EXPECT_NE(capture.out().find(c.line), std::string::npos) << capture.out();
        EXPECT_EQ(msc::local::counters().sessionsEnded, c.endedSessions) << c.line;
    }
    msc::MSPLogout();
    tarvo2d::ScopedLogCapture capture;
    // A null text returns -1 with the parameter message, and an output in a missing folder returns
    // -1 with an open message.
    EXPECT_EQ(ZemSpeecher::synthesizeToWaveFile(nullptr, "out.wav", params().c_str()), -1);
    EXPECT_EQ(ZemSpeecher::synthesizeToWaveFile("x", "no-such-folder/out.wav", params().c_str()), -1);
    EXPECT_NE(capture.out().find("params is error!"), std::string::npos);
    EXPECT_NE(capture.out().find("open no-such-folder/out.wav error."), std::string::npos);
}

TEST_F(SpeechTest, TheNewestRequestWinsAndOlderOnesGiveUpAtTheirNextCheck) {
    ZemSpeecher* speecher = ZemSpeecher::getInstance();
    // holdSessions keeps the first request inside synthesis until releaseSessions is called.
    msc::local::holdSessions();
    speecher->SpeakStart("first", false, 0, 0, 0);
    // Waits until the first request really holds a session, so the next two queue behind it.
    ASSERT_TRUE(waitUntil([] { return msc::local::heldSessions() == 1; })) << "the first is inside synthesis";
    speecher->SpeakStart("second", false, 0, 0, 0);  // waits for the lock, then gives up
    speecher->SpeakStart("third", false, 0, 0, 0);
    // Playing is reported while requests are still pending.
    EXPECT_TRUE(speecher->getPlaying());
    msc::local::releaseSessions();
    joinSpeechRequests();
    // Only one file is played, and it carries the third text.
    EXPECT_EQ(_player->played.size(), 1u);
    EXPECT_EQ(_player->played.at(0), "./msc/tts_sample.wav|tts|once|third") << "only the newest is heard";
    EXPECT_EQ(speecher->getId(), _player->lastId);
    EXPECT_FALSE(speecher->getPlaying());
    const msc::local::Counters c = msc::local::counters();
    // Logins and sessions count only the first and third requests, because the second gave up
    // before logging in.
    EXPECT_EQ(c.logins, 2) << "the second never logged in";
    EXPECT_EQ(c.logouts, 2);
    EXPECT_EQ(c.sessions, 2) << "the first's synthesis ran to its end, unplayed";

    // A new request stops the speech of the last one at once.
    const int last = speecher->getId();
    // The new request stops the last speech at once and clears the id until its own speech plays.
    speecher->SpeakStart("fourth", false, 0, 0, 0);
    EXPECT_EQ(_player->stopped, std::vector<int>{last});
    EXPECT_EQ(speecher->getId(), 0);
    joinSpeechRequests();
    // The recording player's ids are consecutive, so the new speech gets last + 1.
    EXPECT_EQ(speecher->getId(), last + 1);
}

TEST_F(SpeechTest, RequestsUseTheSharedInstancesSettingsAsTheyStart) {
    // A separate object, distinct from the shared instance that SpeakStart reads.
    ZemSpeecher own;
    own.setSpeecher(2);
    ZemSpeecher::getInstance()->setSpeecher(1);
    own.SpeakStart("a", false, 0, 0, 0);
    joinSpeechRequests();
    // Speaker 1 in the shared instance selects this voice, although the object itself was set to
    // 2.
    EXPECT_EQ(msc::local::counters().lastVoice, "xiaoyan") << "the object's own settings do not count";
    ZemSpeecher::getInstance()->setSpeecher(2);
    own.SpeakStart("b", false, 0, 0, 0);
    ZemSpeecher::getInstance()->setSpeecher(1);  // after the start: not seen
    ZemSpeecher::destroy();                       // neither is this
    joinSpeechRequests();
    EXPECT_EQ(msc::local::counters().lastVoice, "xiaofeng");
    // speak reads the object's own setting: speakers 0, 1 and 3 all give the same voice, and only
    // 2 gives the other.
    for (int speaker : {0, 1, 3}) {
        own.setSpeecher(speaker);
        EXPECT_GT(own.speak("c", false, 0, 0, 0), 0);
        EXPECT_EQ(msc::local::counters().lastVoice, "xiaoyan") << speaker;
    }
    own.setSpeecher(2);
    EXPECT_GT(own.speak("d", false, 0, 0, 0), 0) << "speak uses its own object's settings";
    EXPECT_EQ(msc::local::counters().lastVoice, "xiaofeng");
}

TEST_F(SpeechTest, AFailedLoginOrMissingFolderPlaysNothing) {
    // Fails the next login with code 5.
    msc::local::failNext(msc::local::Call::Login, 5);
    ZemSpeecher speecher;
    EXPECT_EQ(speecher.speak("x", false, 0, 0, 0), 0);
    EXPECT_EQ(msc::local::counters().logouts, 1) << "logout follows every login attempt";
    // Without the msc folder the speech file cannot be opened, so nothing plays and the open error
    // is logged.
    fs::remove_all("msc");
    tarvo2d::ScopedLogCapture capture;
    EXPECT_EQ(speecher.speak("x", false, 0, 0, 0), 0);
    EXPECT_NE(capture.out().find("open ./msc/tts_sample.wav error."), std::string::npos);
    // Neither failure reached the player.
    EXPECT_TRUE(_player->played.empty());
}

TEST_F(SpeechTest, TheDefaultPlayerPlaysTheSpeechFileThroughTheSoundPlayer) {
    // Chooses the null driver unless one is already set, since this test opens the real player.
    ASSERT_TRUE(setenv("ALSOFT_DRIVERS", "null", 0) == 0);
    // Clearing the player falls back to the default one, which plays through KavAudio.
    setSpeechPlayer(nullptr);
    ZemSpeecher speecher;
    speecher.setSpeed(100);
    // The returned id is the KavAudio id, so channelOf finds its channel.
    const int id = speecher.speak("hello", false, 0, 0, 0);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(speecher.isSpeaking(id)) << "five chunks of 40 ms";
    FMOD::Channel* channel = KavAudio::getInstance()->channelOf(id);
    ASSERT_NE(channel, nullptr) << "a sound of the FMOD-style player";
    FMOD::ChannelGroup* group = nullptr;
    channel->getChannelGroup(&group);
    // Speech lands in the player's `tts` group.
    EXPECT_EQ(group, KavAudio::getInstance()->groupOf("tts"));
    speecher.stop(id);
    EXPECT_FALSE(speecher.isSpeaking(id));
    EXPECT_FALSE(speecher.isSpeaking(12345));
    speecher.setPosition(12345, 1, 2, 3);  // unknown ids change nothing
    const int ended = speecher.speak("hi", false, 0, 0, 0);
    // Ids from the same player keep counting up.
    ASSERT_GT(ended, id);
    // Polls for up to 2 s for the short speech to finish.
    for (int i = 0; i < 400 && speecher.isSpeaking(ended); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(speecher.isSpeaking(ended)) << "the speech ends with its length (80 ms)";
    // Destroys the facade's instance before the next test.
    ZemAudioEngine::destroyInstance();
}
