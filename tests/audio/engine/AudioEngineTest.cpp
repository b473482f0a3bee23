// The audio engine through OpenAL Soft's null output: instances, states,
// limits, profiles, callbacks on the main thread, whole-file and streaming
// players, the pause and resume events, and tear-down racing loads.
#include "audio/AudioTestSupport.h"

#include "audio/AudioCache.h"
#include "audio/AudioEngine.h"
#include "audio/AudioEngineImpl.h"
#include "audio/AudioPlayer.h"
#include "platform/Log.h"
#include "base/CustomEvents.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

using tarvo2d::AudioCache;
using tarvo2d::AudioCacheState;
using tarvo2d::AudioEngine;
using tarvo2d::AudioPlayer;
using tarvo2d::AudioProfile;
using State = tarvo2d::AudioEngine::AudioState;
using audiotest::fixture;

namespace {

// The durations decide how each file plays: the 5.9 s file loads whole, the 6.0 s and 13 s files
// stream (checked in LongFilesStreamShortOnesLoadWhole).
const std::string kShort = fixture("short_mono.ogg");        // 0.5 s, whole file
const std::string kShortMp3 = fixture("short_stereo.mp3");   // 0.5 s, whole file
const std::string kEdge = fixture("edge_stereo.ogg");        // 5.9 s, whole file
const std::string kLong = fixture("long_stereo.ogg");        // 6.0 s, streams
const std::string kLongMp3 = fixture("long_mono.mp3");       // 13 s, streams

class AudioEngineTest : public ::testing::Test {
protected:
    // Runs once per suite, before the first device opens, which is when OpenAL Soft reads its
    // configuration.
    static void SetUpTestSuite() { audiotest::useOpenALOutput("null"); }

    void SetUp() override {
        // Each test gets a fresh scheduler as the engine's main thread. The engine then starts on
        // top of it.
        _main = std::make_unique<audiotest::MainThread>();
        ASSERT_TRUE(AudioEngine::lazyInit());
    }
    // Destroying MainThread ends the engine and clears the scheduler source, so no state leaks
    // into the next test.
    void TearDown() override { _main.reset(); }

    // Pumps the scheduler for up to 5 s.
    bool waitPlaying(int id) {
        return _main->pumpUntil([id] { return AudioEngine::getState(id) == State::PLAYING; });
    }
    // Asks OpenAL directly, so a test can tell the engine's reported state apart from the real
    // source state. It returns 0 when the id has no player.
    ALint sourceState(int id) {
        AudioPlayer* player = AudioEngine::getImpl()->getPlayer(id);
        if (player == nullptr) {
            return 0;
        }
        ALint state = 0;
        alGetSourcei(sourceOf(player), AL_SOURCE_STATE, &state);
        return state;
    }
    static ALuint sourceOf(AudioPlayer* player);

    std::unique_ptr<audiotest::MainThread> _main;
};

// A seek on a playing sound lands within `tolerance` of `seconds`; the
// sound plays on meanwhile, so the wall time the two calls took (long on a
// loaded machine) may add to it.
void expectSeekLands(int id, float seconds, float tolerance) {
    // For example, a seek to 3.0 with tolerance 0.15 whose calls took 0.05 s passes anywhere from
    // 2.85 to 3.2.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(AudioEngine::setCurrentTime(id, seconds));
    const float now = AudioEngine::getCurrentTime(id);
    const float took = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(now, seconds - tolerance);
    EXPECT_LE(now, seconds + tolerance + took);
}

}  // namespace

ALuint AudioEngineTest::sourceOf(AudioPlayer* player) {
    return player->getSource();
}

TEST_F(AudioEngineTest, PlayStartsOnTheMainThreadAndFinishesWithItsCallback) {
    const std::thread::id mainThread = std::this_thread::get_id();
    for (const std::string& path : {kShort, kShortMp3}) {
        SCOPED_TRACE(path);
        const int id = AudioEngine::play2d(path);
        ASSERT_GE(id, 0);
        // Right after play2d the sound is still loading: no duration, time 0, and a seek is
        // refused.
        EXPECT_EQ(AudioEngine::getState(id), State::INITIALIZING);
        EXPECT_EQ(AudioEngine::getDuration(id), -1.0f);
        EXPECT_EQ(AudioEngine::getCurrentTime(id), 0.0f);
        EXPECT_FALSE(AudioEngine::setCurrentTime(id, 0.1f));
        // The callback's capture of `token` becomes the only owner once token is reset. `watch`
        // expiring later proves the engine destroyed the callback after delivering it.
        auto token = std::make_shared<int>(0);
        std::weak_ptr<int> watch = token;
        int calls = 0;
        int gotId = -2;
        std::string gotPath;
        bool onMain = false;
        AudioEngine::setFinishCallback(id, [&, token](int audioId, const std::string& p) {
            ++calls;
            gotId = audioId;
            gotPath = p;
            onMain = std::this_thread::get_id() == mainThread;
        });
        token.reset();
        ASSERT_TRUE(waitPlaying(id));
        EXPECT_NEAR(AudioEngine::getDuration(id), 0.5f, 0.001f);
        ASSERT_TRUE(_main->pumpUntil([&] { return calls > 0; }, 5.0));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(gotId, id);
        EXPECT_EQ(gotPath, path);
        EXPECT_TRUE(onMain);
        // A finished id no longer exists, and its state reads ERROR.
        EXPECT_EQ(AudioEngine::getState(id), State::ERROR);
        EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
        EXPECT_TRUE(watch.expired()) << "the delivered callback is released";
        // With nothing left to play the poll stops.
        EXPECT_FALSE(_main->scheduler().hasTimer("AudioEngine", AudioEngine::getImpl()));
    }
}

TEST_F(AudioEngineTest, StopFiresNoCallbackAndReleasesIt) {
    // Looping, so the sound cannot finish by itself before stop.
    const int id = AudioEngine::play2d(kShort, true);
    ASSERT_TRUE(waitPlaying(id));
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    bool called = false;
    AudioEngine::setFinishCallback(id, [&called, token](int, const std::string&) { called = true; });
    token.reset();
    EXPECT_TRUE(_main->scheduler().hasTimer("AudioEngine", AudioEngine::getImpl()));
    // stop takes effect at once: the player and its source are gone and the callback is dropped
    // without being called.
    AudioEngine::stop(id);
    EXPECT_FALSE(AudioEngine::getImpl()->hasPlayer(id));
    EXPECT_EQ(AudioEngine::getImpl()->sourcesInUse(), 0);
    EXPECT_TRUE(watch.expired());
    _main->pumpFor(0.1);
    EXPECT_FALSE(called);
    // A new play schedules the poll again.
    const int again = AudioEngine::play2d(kShort);
    // Ids are not reused after a stop.
    EXPECT_GT(again, id);
    EXPECT_TRUE(_main->scheduler().hasTimer("AudioEngine", AudioEngine::getImpl()));
}

TEST_F(AudioEngineTest, LoopingWholeFileNeverFinishes) {
    const int id = AudioEngine::play2d(kShort, true);
    bool called = false;
    AudioEngine::setFinishCallback(id, [&called](int, const std::string&) { called = true; });
    ASSERT_TRUE(waitPlaying(id));
    // 1.2 s is more than two passes of the 0.5 s file.
    _main->pumpFor(1.2);
    EXPECT_FALSE(called);
    EXPECT_EQ(AudioEngine::getState(id), State::PLAYING);
    EXPECT_EQ(sourceState(id), AL_PLAYING);
    // Switching the loop off lets it end.
    AudioEngine::setLoop(id, false);
    EXPECT_FALSE(AudioEngine::isLoop(id));
    EXPECT_TRUE(_main->pumpUntil([&] { return called; }, 3.0));
}

TEST_F(AudioEngineTest, InstanceLimits) {
    // Only 1 to 32 are accepted. Both refusals leave the limit at 32.
    EXPECT_FALSE(AudioEngine::setMaxAudioInstance(0));
    EXPECT_FALSE(AudioEngine::setMaxAudioInstance(33));
    EXPECT_EQ(AudioEngine::getMaxAudioInstance(), 32);
    ASSERT_TRUE(AudioEngine::setMaxAudioInstance(1));
    const int first = AudioEngine::play2d(kShort, true);
    EXPECT_GE(first, 0);
    {
        tarvo2d::ScopedLogCapture capture;
        // With a limit of 1 and one looping sound, the next play is refused and logged.
        EXPECT_EQ(AudioEngine::play2d(kShort), -1);
        EXPECT_NE(capture.out().find("Fail to play " + kShort + " cause by limited max instance of AudioEngine"),
                  std::string::npos);
    }
    ASSERT_TRUE(AudioEngine::setMaxAudioInstance(32));
    AudioEngine::stopAll();

    // The 33rd concurrent play is refused whatever the states of the 32.
    std::vector<int> ids;
    for (int i = 0; i < 32; ++i) {
        // Alternates whole-file and streaming sounds so both kinds count toward the limit.
        ids.push_back(AudioEngine::play2d(i % 2 ? kShort : kLong, true));
        ASSERT_GE(ids.back(), 0);
    }
    {
        tarvo2d::ScopedLogCapture capture;
        EXPECT_EQ(AudioEngine::play2d(kShort), -1);
        EXPECT_NE(capture.out().find("limited max instance of AudioEngine"), std::string::npos);
    }
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 32);
    EXPECT_EQ(AudioEngine::getImpl()->sourcesInUse(), 32);
    // The back end has no 33rd source either.
    EXPECT_EQ(AudioEngine::getImpl()->play2d(kShort, false, 1.0f), -1);
    ASSERT_TRUE(_main->pumpUntil([&] {
        for (int id : ids) {
            if (AudioEngine::getState(id) != State::PLAYING) {
                return false;
            }
        }
        return true;
    }));
    AudioEngine::stopAll();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    EXPECT_EQ(AudioEngine::getImpl()->sourcesInUse(), 0);
}

TEST_F(AudioEngineTest, ProfileLimitsAndMinimumDelay) {
    AudioProfile two;
    two.name = "two";
    two.maxInstances = 2;
    EXPECT_GE(AudioEngine::play2d(kShort, true, 1.0f, &two), 0);
    const int second = AudioEngine::play2d(kShort, true, 1.0f, &two);
    EXPECT_GE(second, 0);
    {
        tarvo2d::ScopedLogCapture capture;
        // The third concurrent play of a profile limited to 2 is refused and logged.
        EXPECT_EQ(AudioEngine::play2d(kShort, true, 1.0f, &two), -1);
        EXPECT_NE(capture.out().find("cause by limited max instance of AudioProfile"), std::string::npos);
    }
    AudioProfile* record = AudioEngine::getProfile("two");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->maxInstances, 2u);
    EXPECT_EQ(AudioEngine::getProfile(second), record);
    AudioEngine::stop(second);
    EXPECT_GE(AudioEngine::play2d(kShort, true, 1.0f, &two), 0) << "a stopped instance no longer counts";

    // With maxInstances left at its default, five plays all pass.
    AudioProfile unlimited;
    unlimited.name = "unlimited";
    for (int i = 0; i < 5; ++i) {
        EXPECT_GE(AudioEngine::play2d(kShort, false, 1.0f, &unlimited), 0);
    }

    AudioProfile delayed;
    delayed.name = "delayed";
    delayed.minDelay = 0.5;
    // With a 0.5 s minimum delay, a play 0.2 s after the first is refused, and one about 0.6 s
    // after it is accepted.
    EXPECT_GE(AudioEngine::play2d(kShort, false, 1.0f, &delayed), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        tarvo2d::ScopedLogCapture capture;
        EXPECT_EQ(AudioEngine::play2d(kShort, false, 1.0f, &delayed), -1);
        EXPECT_NE(capture.out().find("cause by limited minimum delay"), std::string::npos);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_GE(AudioEngine::play2d(kShort, false, 1.0f, &delayed), 0);

    AudioProfile tiny;
    tiny.name = "tiny";
    tiny.minDelay = 0.00005;
    // A delay this small does not stop an immediate second play.
    EXPECT_GE(AudioEngine::play2d(kShort, false, 1.0f, &tiny), 0);
    EXPECT_GE(AudioEngine::play2d(kShort, false, 1.0f, &tiny), 0);

    // The default profile counts plays that name no profile once it exists.
    AudioEngine::stopAll();
    AudioProfile* defaults = AudioEngine::getDefaultProfile();
    EXPECT_EQ(AudioEngine::getDefaultProfile(), defaults);
    // Plays that name no profile count against this limit, as do plays that pass the default
    // profile explicitly.
    defaults->maxInstances = 1;
    const int one = AudioEngine::play2d(kShort, true);
    EXPECT_GE(one, 0);
    EXPECT_EQ(AudioEngine::getProfile(one), defaults);
    EXPECT_EQ(AudioEngine::play2d(kShort, true), -1);
    EXPECT_EQ(AudioEngine::play2d(kShort, true, 1.0f, defaults), -1);
}

TEST_F(AudioEngineTest, VolumesAreClampedAndPauseResumeFollowTheState) {
    // Volumes are clamped to [0, 1]: −3 becomes 0 and 7 becomes 1.
    const int low = AudioEngine::play2d(kShort, true, -3.0f);
    const int high = AudioEngine::play2d(kShort, true, 7.0f);
    EXPECT_EQ(AudioEngine::getVolume(low), 0.0f);
    EXPECT_EQ(AudioEngine::getVolume(high), 1.0f);
    AudioEngine::setVolume(high, 0.25f);
    EXPECT_EQ(AudioEngine::getVolume(high), 0.25f);
    {
        tarvo2d::ScopedLogCapture capture;
        // An unknown id answers 0 and false and logs the name of the call that failed.
        EXPECT_EQ(AudioEngine::getVolume(9999), 0.0f);
        EXPECT_FALSE(AudioEngine::isLoop(9999));
        EXPECT_NE(capture.out().find("AudioEngine::getVolume-->The audio instance 9999 is non-existent"),
                  std::string::npos);
        EXPECT_NE(capture.out().find("AudioEngine::isLoop-->The audio instance 9999 is non-existent"),
                  std::string::npos);
    }
    ASSERT_TRUE(waitPlaying(high));
    ASSERT_TRUE(waitPlaying(low));
    ALfloat gain = 0;
    // The volume set through the engine must reach the OpenAL source's gain.
    alGetSourcef(sourceOf(AudioEngine::getImpl()->getPlayer(high)), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.25f);

    AudioEngine::resume(high);  // playing: nothing
    EXPECT_EQ(AudioEngine::getState(high), State::PLAYING);
    AudioEngine::pause(high);
    EXPECT_EQ(AudioEngine::getState(high), State::PAUSED);
    EXPECT_EQ(sourceState(high), AL_PAUSED);
    AudioEngine::pause(high);  // paused: nothing
    EXPECT_EQ(AudioEngine::getState(high), State::PAUSED);
    AudioEngine::resume(high);
    EXPECT_EQ(AudioEngine::getState(high), State::PLAYING);
    EXPECT_EQ(sourceState(high), AL_PLAYING);
    AudioEngine::pauseAll();
    EXPECT_EQ(AudioEngine::getState(low), State::PAUSED);
    EXPECT_EQ(sourceState(low), AL_PAUSED);
    AudioEngine::resumeAll();
    EXPECT_EQ(AudioEngine::getState(low), State::PLAYING);
    EXPECT_EQ(sourceState(low), AL_PLAYING);
}

TEST_F(AudioEngineTest, PauseAndResumeEventsBringBackOnlySoundsStillPlaying) {
    const int a = AudioEngine::play2d(kShort, true);
    const int b = AudioEngine::play2d(kShort, true);
    const int c = AudioEngine::play2d(kShort, true);
    ASSERT_TRUE(waitPlaying(a) && waitPlaying(b) && waitPlaying(c));
    // The pause event pauses the OpenAL sources but keeps the engine state, so the resume event
    // can tell which sounds to restart.
    tarvo2d::custom_events::dispatch(tarvo2d::CustomEvent("event_on_pause"));
    EXPECT_EQ(AudioEngine::getState(a), State::PLAYING) << "scripts still see playing";
    EXPECT_EQ(sourceState(a), AL_PAUSED);
    EXPECT_EQ(sourceState(b), AL_PAUSED);
    // While away, the script pauses b and stops c.
    AudioEngine::pause(b);
    AudioEngine::stop(c);
    // On resume, only sounds whose engine state is still PLAYING are restarted.
    tarvo2d::custom_events::dispatch(tarvo2d::CustomEvent("event_on_resume"));
    EXPECT_EQ(sourceState(a), AL_PLAYING);
    EXPECT_EQ(sourceState(b), AL_PAUSED) << "a sound the script paused stays paused";
    EXPECT_EQ(AudioEngine::getState(b), State::PAUSED);
    // The sound stopped while away no longer exists.
    EXPECT_EQ(AudioEngine::getState(c), State::ERROR);
    // After end the listeners are gone: the events do nothing.
    AudioEngine::end();
    tarvo2d::custom_events::dispatch(tarvo2d::CustomEvent("event_on_pause"));
    tarvo2d::custom_events::dispatch(tarvo2d::CustomEvent("event_on_resume"));
}

TEST_F(AudioEngineTest, LongFilesStreamShortOnesLoadWhole) {
    const int whole = AudioEngine::play2d(kEdge);
    const int stream = AudioEngine::play2d(kLong);
    const int streamMp3 = AudioEngine::play2d(kLongMp3);
    ASSERT_TRUE(waitPlaying(whole) && waitPlaying(stream) && waitPlaying(streamMp3));
    tarvo2d::AudioEngineImpl* impl = AudioEngine::getImpl();
    AudioCache* edge = impl->getCache(kEdge);
    AudioCache* longCache = impl->getCache(kLong);
    ASSERT_NE(edge, nullptr);
    ASSERT_NE(longCache, nullptr);
    // A whole-file cache has no streaming buffer size and has read all 260190 frames up front.
    EXPECT_EQ(edge->getQueueBufferFrames(), 0u);
    EXPECT_EQ(edge->getFramesRead(), 260190u);
    EXPECT_EQ(edge->getTotalFrames(), 260190u);
    // Streams refill in blocks of 4410 frames, 0.1 s at 44100 Hz.
    EXPECT_EQ(longCache->getQueueBufferFrames(), 4410u);
    EXPECT_EQ(impl->getCache(kLongMp3)->getQueueBufferFrames(), 4410u);
    EXPECT_FALSE(impl->getPlayer(whole)->isStreaming());
    EXPECT_TRUE(impl->getPlayer(stream)->isStreaming());
    // The first refill continues right after the three cached buffers.
    EXPECT_EQ(AudioPlayer::firstRefillFrame(4410), 13230u);
    EXPECT_NEAR(AudioEngine::getDuration(stream), 6.0f, 0.001f);
    EXPECT_NEAR(AudioEngine::getDuration(whole), 5.9f, 0.001f);
    // Streaming time advances.
    _main->pumpFor(0.5);
    // The thresholds stay below the 0.5 s pumped to allow for start-up.
    EXPECT_GT(AudioEngine::getCurrentTime(stream), 0.1f);
    EXPECT_GT(AudioEngine::getCurrentTime(whole), 0.3f);
    EXPECT_EQ(sourceState(stream), AL_PLAYING);
}

TEST_F(AudioEngineTest, SetTimeOnStreamsAndWholeFiles) {
    const int stream = AudioEngine::play2d(kLong, false);
    const int whole = AudioEngine::play2d(kEdge, false);
    ASSERT_TRUE(waitPlaying(stream) && waitPlaying(whole));
    // A seek to exactly the duration, a negative time and NaN are all refused.
    EXPECT_FALSE(AudioEngine::setCurrentTime(stream, 6.0f)) << "the duration itself is refused";
    EXPECT_FALSE(AudioEngine::setCurrentTime(stream, -1.0f));
    EXPECT_FALSE(AudioEngine::setCurrentTime(stream, std::nanf("")));
    expectSeekLands(stream, 3.0f, 0.15f);
    // A whole-file source refuses what it cannot seek to (OpenAL refuses
    // the offset, which is no success).
    EXPECT_FALSE(AudioEngine::setCurrentTime(whole, -1.0f));
    EXPECT_FALSE(AudioEngine::setCurrentTime(whole, std::nanf("")));
    {
        tarvo2d::ScopedLogCapture capture;
        // A seek far past the 5.9 s file fails and writes an error line to the captured error
        // output.
        EXPECT_FALSE(AudioEngine::setCurrentTime(whole, 100.0f));
        EXPECT_NE(capture.err().find("E/AudioEngine-Win32 (480): tarvo2d::AudioEngineImpl::setCurrentTime"),
                  std::string::npos);
    }
    expectSeekLands(whole, 4.0f, 0.1f);

    // A non-looping stream set near its end holds at the duration and ends.
    bool finished = false;
    AudioEngine::setFinishCallback(stream, [&finished](int, const std::string&) { finished = true; });
    // 0.3 s remain, so the finish callback must arrive well within the 3 s pump.
    ASSERT_TRUE(AudioEngine::setCurrentTime(stream, 5.7f));
    ASSERT_TRUE(_main->pumpUntil([&] { return finished; }, 3.0));
}

TEST_F(AudioEngineTest, LoopingStreamWrapsItsTime) {
    const int stream = AudioEngine::play2d(kLong, true);
    ASSERT_TRUE(waitPlaying(stream));
    ASSERT_TRUE(AudioEngine::setCurrentTime(stream, 5.8f));
    float highest = 0;
    EXPECT_TRUE(_main->pumpUntil(
        [&] {
            const float t = AudioEngine::getCurrentTime(stream);
            highest = std::max(highest, t);
            // Wrapping shows as the time first passing 5.75 and then falling below 1.0 while still
            // playing.
            return highest > 5.75f && t < 1.0f;
        },
        3.0));
    EXPECT_EQ(sourceState(stream), AL_PLAYING);
    EXPECT_EQ(AudioEngine::getState(stream), State::PLAYING);
}

TEST_F(AudioEngineTest, DurationFromFileLoadsOnDemand) {
    // The first call starts a load and answers −1. Later calls answer the loaded duration.
    EXPECT_EQ(AudioEngine::getDurationFromFile(kShortMp3), -1.0f);
    EXPECT_TRUE(_main->pumpUntil([] { return AudioEngine::getDurationFromFile(kShortMp3) > 0.0f; }));
    EXPECT_NEAR(AudioEngine::getDurationFromFile(kShortMp3), 0.5f, 0.001f);
}

TEST_F(AudioEngineTest, PreloadCallbacksAndDisabledEngine) {
    std::vector<bool> results;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    AudioEngine::preload(kShort, [&results, token](bool ok) { results.push_back(ok); });
    token.reset();
    // The first preload of a file answers only through the main-thread queue; the token shows the
    // callback is released after delivery.
    EXPECT_TRUE(results.empty()) << "delivered from the main-thread queue, never during the call";
    ASSERT_TRUE(_main->pumpUntil([&] { return results.size() == 1; }));
    EXPECT_TRUE(results[0]);
    EXPECT_TRUE(watch.expired());
    // A cache that is ready answers synchronously.
    AudioEngine::preload(kShort, [&results](bool ok) { results.push_back(ok); });  // ready: at once
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[1]);
    // A missing file answers false synchronously as well.
    AudioEngine::preload("no/such/file.ogg", [&results](bool ok) { results.push_back(ok); });
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[2]);
    AudioEngine::preload(kShort, nullptr);

    const int id = AudioEngine::play2d(kShort, true);
    ASSERT_GE(id, 0);
    // Disabling the engine ends the existing instance, refuses new plays and makes preload answer
    // false at once.
    AudioEngine::setEnabled(false);
    EXPECT_FALSE(AudioEngine::isEnabled());
    EXPECT_EQ(AudioEngine::getState(id), State::ERROR);
    EXPECT_EQ(AudioEngine::play2d(kShort), -1);
    AudioEngine::preload(kShort, [&results](bool ok) { results.push_back(ok); });
    ASSERT_EQ(results.size(), 4u);
    EXPECT_FALSE(results[3]);
    AudioEngine::setEnabled(true);
    EXPECT_GE(AudioEngine::play2d(kShort), 0);
    // A missing file is refused at play time with −1.
    EXPECT_EQ(AudioEngine::play2d("no/such/file.ogg"), -1);
}

TEST_F(AudioEngineTest, UncacheStopsThePathsInstances) {
    AudioProfile one;
    one.name = "one";
    one.maxInstances = 1;
    const int a = AudioEngine::play2d(kShort, true, 1.0f, &one);
    const int b = AudioEngine::play2d(kShortMp3, true);
    ASSERT_TRUE(waitPlaying(a) && waitPlaying(b));
    // uncache ends only the instances of that path, drops its cache and frees the slot in the
    // profile.
    AudioEngine::uncache(kShort);
    EXPECT_EQ(AudioEngine::getState(a), State::ERROR);
    EXPECT_EQ(AudioEngine::getState(b), State::PLAYING);
    EXPECT_EQ(AudioEngine::getImpl()->getCache(kShort), nullptr);
    EXPECT_GE(AudioEngine::play2d(kShort, true, 1.0f, &one), 0) << "the profile's list no longer holds a";
    AudioEngine::uncacheAll();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    EXPECT_EQ(AudioEngine::getImpl()->getCache(kShortMp3), nullptr);
}

TEST_F(AudioEngineTest, DamagedFilesFailWithoutFinishing) {
    const std::string garbage = (audiotest::tempDir() / "garbage.ogg").string();
    {
        std::ofstream out(garbage, std::ios::binary);
        for (int i = 0; i < 500; ++i) {
            // The text repeats the Ogg marker at the start of the file but holds no valid stream.
            out << "OggS garbage ";
        }
    }
    const std::string wav = (audiotest::tempDir() / "sound.wav").string();
    // The wav copy holds valid Ogg data, but the factory has no decoder for the .wav extension.
    std::filesystem::copy_file(kShort, wav, std::filesystem::copy_options::overwrite_existing);
    for (const std::string& path : {garbage, wav}) {
        SCOPED_TRACE(path);
        bool finished = false;
        const int id = AudioEngine::play2d(path);
        ASSERT_GE(id, 0);
        AudioEngine::setFinishCallback(id, [&finished](int, const std::string&) { finished = true; });
        // A failed load ends in ERROR without the finish callback.
        EXPECT_TRUE(_main->pumpUntil([id] { return AudioEngine::getState(id) == State::ERROR; }));
        EXPECT_FALSE(finished);
        EXPECT_EQ(AudioEngine::getImpl()->getCache(path)->getState(), AudioCacheState::FAILED);
        bool loaded = true;
        AudioEngine::preload(path, [&loaded](bool ok) { loaded = ok; });
        // A cache in the FAILED state answers preload synchronously.
        EXPECT_FALSE(loaded) << "a failed cache answers at once";
    }
    EXPECT_EQ(AudioEngine::getImpl()->sourcesInUse(), 0);
}

TEST_F(AudioEngineTest, EndRacesLoadsAndStartsAfresh) {
    // Copies so that every round loads from scratch.
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        const std::string path = (audiotest::tempDir() / ("race" + std::to_string(i) + ".ogg")).string();
        // Alternates the 5.9 s whole-file fixture and the 6.0 s streaming one, so both load paths
        // race end.
        std::filesystem::copy_file(i % 2 ? kLong : kEdge, path, std::filesystem::copy_options::overwrite_existing);
        paths.push_back(path);
    }
    for (int round = 0; round < 10; ++round) {
        for (const std::string& path : paths) {
            AudioEngine::play2d(path);
        }
        if (round % 2) {
            // Odd rounds wait 2 to 18 ms before end, so end catches loads at different stages.
            std::this_thread::sleep_for(std::chrono::milliseconds(round * 2));
        }
        AudioEngine::end();
        EXPECT_EQ(AudioEngine::getImpl(), nullptr);
        EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    }
    // Loads still queued when the pool stops are dropped; their caches must
    // not wait for them. Four long tasks keep the four workers busy.
    ASSERT_TRUE(AudioEngine::lazyInit());
    for (int i = 0; i < 4; ++i) {
        AudioEngine::addTask([] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); });
    }
    for (const std::string& path : paths) {
        AudioEngine::preload(path, [](bool) {});
        AudioEngine::play2d(path);
    }
    const auto start = std::chrono::steady_clock::now();
    AudioEngine::end();
    // end must return within 3 s even though every load is queued behind the four 150 ms tasks.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // uncache while loading: a load that already ended may answer during
    // preload itself; after uncache nothing answers.
    bool uncached = false;
    for (const std::string& path : paths) {
        uncached = false;
        // The callback fails the test if it runs after uncache of its path has returned.
        AudioEngine::preload(path, [&uncached](bool) { EXPECT_FALSE(uncached) << "no callback after uncache"; });
        AudioEngine::uncache(path);
        uncached = true;
    }
    _main->pumpFor(0.3);
    // After end the engine starts again from scratch.
    const int id = AudioEngine::play2d(kShort);
    EXPECT_EQ(id, 0) << "a new back end counts ids from 0";
    EXPECT_TRUE(waitPlaying(id));
}

TEST_F(AudioEngineTest, FinishCallbackMayPlayAgain) {
    int rounds = 0;
    std::function<void(int, const std::string&)> again;
    // Each finish starts the same path again with the same callback until three plays have
    // finished. `again` is captured by reference and lives until the test returns.
    again = [&](int, const std::string& path) {
        if (++rounds < 3) {
            const int next = AudioEngine::play2d(path);
            AudioEngine::setFinishCallback(next, again);
        }
    };
    const int id = AudioEngine::play2d(kShort);
    AudioEngine::setFinishCallback(id, again);
    EXPECT_TRUE(_main->pumpUntil([&] { return rounds == 3; }, 6.0));
}

TEST_F(AudioEngineTest, FinishCallbackMayEndTheEngine) {
    // Two sounds end in the same poll; the first callback ends the engine
    // while the back end is still reaping: the second is still delivered and
    // nothing touches the deleted back end.
    const int a = AudioEngine::play2d(kShort);
    const int b = AudioEngine::play2d(kShort);
    int delivered = 0;
    AudioEngine::setFinishCallback(a, [&delivered](int, const std::string&) {
        ++delivered;
        AudioEngine::end();
    });
    AudioEngine::setFinishCallback(b, [&delivered](int, const std::string&) {
        ++delivered;
        AudioEngine::end();
    });
    ASSERT_TRUE(waitPlaying(a) && waitPlaying(b));
    EXPECT_TRUE(_main->pumpUntil([&] { return delivered == 2; }, 5.0));
    EXPECT_EQ(AudioEngine::getImpl(), nullptr);
    // A stop whose poll delivers another sound's end, which uncaches.
    const int c = AudioEngine::play2d(kShortMp3);
    const int d = AudioEngine::play2d(kShort, true);
    bool uncached = false;
    AudioEngine::setFinishCallback(c, [&uncached](int, const std::string&) {
        AudioEngine::uncacheAll();
        uncached = true;
    });
    ASSERT_TRUE(waitPlaying(c) && waitPlaying(d));
    // 0.7 s is longer than c's 0.5 s, so c has ended but the poll has not yet seen it.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // c has ended, not yet reaped
    // uncache stops d. The poll that follows delivers c's finish, whose callback empties the whole
    // cache.
    AudioEngine::uncache(kShort);
    EXPECT_TRUE(_main->pumpUntil([&] { return uncached; }, 3.0));
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
}

TEST_F(AudioEngineTest, PreloadCallbackMayEndTheEngine) {
    // The first answer ends the engine. The second preload must still be answered, and a later
    // play starts a new engine.
    int answers = 0;
    AudioEngine::preload(kShort, [&answers](bool ok) {
        EXPECT_TRUE(ok);
        ++answers;
        AudioEngine::end();
    });
    AudioEngine::preload(kShort, [&answers](bool) { ++answers; });
    EXPECT_TRUE(_main->pumpUntil([&] { return answers == 2; }, 5.0));
    EXPECT_EQ(AudioEngine::getImpl(), nullptr);
    EXPECT_GE(AudioEngine::play2d(kShort), 0);
}
