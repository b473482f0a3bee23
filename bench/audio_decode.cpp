// Audio: whole-file decode time of the engine's decoders (the chunked read the
// cache does into one PCM block, MP3 length scan included) against the
// libraries' own plain decode loops (ov_read / mpg123_read into one reused
// block, as oggdec and mpg123 -w decode before writing), and underruns of 32 simultaneous streams through OpenAL
// Soft's null output (must be 0; reported as a counter).
//
//   build/bench/bench_audio_decode
#include "BenchRatio.h"

#include "audio/AudioDecoder.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayer.h"
#include "base/Scheduler.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// TARVO_SOURCE_DIR roots the fixture paths, so the program reads the source tree's files wherever
// it is started; when a file is missing, the baselines skip with an error.
const std::string kFixtures = std::string(TARVO_SOURCE_DIR) + "/tests/fixtures/audio/";
const std::string kOgg = kFixtures + "edge_stereo.ogg";  // 5.9 s stereo 44.1 kHz
const std::string kMp3 = kFixtures + "long_mono.mp3";    // 13 s mono 44.1 kHz

// The engine: open, then the cache's 0.3 s chunks straight into the block.
size_t engineDecode(const std::string& path) {
    // destroyDecoder is reached on every path, including a null decoder or a failed open; both of
    // those return 0 frames.
    tarvo2d::AudioDecoder* d = tarvo2d::AudioDecoderFactory::createDecoder(path);
    size_t frames = 0;
    if (d != nullptr && d->open(path)) {
        const uint32_t total = d->getTotalFrames();
        const uint32_t bpf = d->getBytesPerFrame();
        // A chunk is 0.3 s of frames, capped at the whole file. At 44.1 kHz that is 13230 frames,
        // and a file shorter than that is read in one chunk.
        const uint32_t chunk = std::min<uint32_t>(static_cast<uint32_t>(d->getSampleRate() * 0.3), total);
        // The block holds the whole file (total frames × bytes per frame). Each read writes at
        // byte offset frames × bpf, so chunks land back to back with no copy.
        std::vector<char> pcm(static_cast<size_t>(total) * bpf);
        // The first chunk goes through readExactFrames and the rest through read. A read that
        // returns 0 ends the loop early, so the count returned can be below total when the decoder
        // stops short.
        frames = d->readExactFrames(chunk, pcm.data());
        while (frames < total) {
            const uint32_t got = d->read(std::min(chunk, total - static_cast<uint32_t>(frames)),
                                         pcm.data() + frames * bpf);
            if (got == 0) {
                break;
            }
            frames += got;
        }
        benchmark::DoNotOptimize(pcm.data());
        d->close();
    }
    tarvo2d::AudioDecoderFactory::destroyDecoder(d);
    return frames;
}

void BM_Ogg_Engine(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(engineDecode(kOgg));
    }
}

// Baseline: vorbisfile's own loop into one 16 KiB block reused for every call. The arguments 0, 2,
// 1 ask ov_read for little-endian, 16-bit, signed samples, and the loop ends on 0 (end of stream)
// or a negative error code.
void BM_Ogg_Vorbisfile_Baseline(benchmark::State& state) {
    for (auto _ : state) {
        OggVorbis_File file;
        // SkipWithError marks the run failed and the return leaves the loop at once; RatioReporter
        // leaves failed runs out of its totals.
        if (ov_fopen(kOgg.c_str(), &file) != 0) {
            state.SkipWithError("ov_fopen");
            return;
        }
        char block[16384];
        int bitstream = 0;
        long got = 0;
        while ((got = ov_read(&file, block, sizeof block, 0, 2, 1, &bitstream)) > 0) {
            benchmark::DoNotOptimize(block);
        }
        ov_clear(&file);
    }
}

void BM_Mp3_Engine(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(engineDecode(kMp3));
    }
}

void BM_Mp3_Mpg123_Baseline(benchmark::State& state) {
    for (auto _ : state) {
        int err = 0;
        mpg123_handle* h = mpg123_new(nullptr, &err);
        // MPG123_QUIET keeps the library's own messages out of the console table.
        mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        if (mpg123_open(h, kMp3.c_str()) != MPG123_OK) {
            state.SkipWithError("mpg123_open");
            mpg123_delete(h);
            return;
        }
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        // The output format is pinned to the stream's own rate and channel count with 16-bit
        // signed samples, the same sample type the Ogg loop asks of ov_read.
        mpg123_getformat(h, &rate, &channels, &encoding);
        mpg123_format_none(h);
        mpg123_format(h, rate, channels, MPG123_ENC_SIGNED_16);
        unsigned char block[16384];
        size_t done = 0;
        // Any return other than MPG123_OK, including the end-of-stream code, or a read of zero
        // bytes ends the loop.
        while (mpg123_read(h, block, sizeof block, &done) == MPG123_OK && done > 0) {
            benchmark::DoNotOptimize(block);
        }
        mpg123_close(h);
        mpg123_delete(h);
    }
}

// 32 streaming sounds (16 Ogg, 16 MP3, each from its own file so that every
// one is a stream of its own) play for `seconds`; counts underruns.
void BM_Streams32_Underruns(benchmark::State& state) {
    // Each iteration plays for 4 s of wall time; with two iterations the benchmark takes about 8 s
    // plus setup.
    const double seconds = 4.0;
    // The 32 copies go to a temporary directory. Odd i gives an MP3 copied from long_mono.mp3 and
    // even i an Ogg from long_stereo.ogg, 16 of each; overwrite_existing lets a rerun reuse files
    // left by an earlier one.
    const auto dir = std::filesystem::temp_directory_path() / "tarvo-bench-audio";
    std::filesystem::create_directories(dir);
    std::vector<std::string> paths;
    for (int i = 0; i < 32; ++i) {
        const auto path = dir / ("s" + std::to_string(i) + (i % 2 ? ".mp3" : ".ogg"));
        std::filesystem::copy_file(kFixtures + (i % 2 ? "long_mono.mp3" : "long_stereo.ogg"), path,
                                   std::filesystem::copy_options::overwrite_existing);
        paths.push_back(path.string());
    }
    // The scheduler is shared with the audio engine through setSchedulerSource and pumped below by
    // this thread; the source is cleared again before the function returns.
    auto scheduler = std::make_shared<tarvo2d::Scheduler>();
    tarvo2d::AudioEngine::setSchedulerSource([scheduler] { return scheduler; });
    uint64_t underruns = 0;
    int started = 0;
    for (auto _ : state) {
        // The underrun counter is reset at the start of each iteration and added to underruns
        // afterwards, so the reported counter is the sum over both iterations.
        tarvo2d::AudioPlayer::resetUnderrunCount();
        std::vector<int> ids;
        for (const std::string& path : paths) {
            ids.push_back(tarvo2d::AudioEngine::play2d(path, true));
        }
        const auto start = std::chrono::steady_clock::now();
        auto last = start;
        // This loop stands in for a frame loop. It passes the seconds since the previous update
        // and sleeps 16 ms, about 250 updates in 4 s.
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
            const auto now = std::chrono::steady_clock::now();
            scheduler->update(std::chrono::duration<float>(now - last).count());
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        // started is reset each iteration, so the "playing" counter is the number of sounds still
        // PLAYING at the end of the last iteration; 32 means every one was.
        started = 0;
        for (int id : ids) {
            started += tarvo2d::AudioEngine::getState(id) == tarvo2d::AudioEngine::AudioState::PLAYING ? 1 : 0;
        }
        underruns += tarvo2d::AudioPlayer::getUnderrunCount();
        // AudioEngine::end() runs after each iteration, before the next one plays the 32 files
        // again.
        tarvo2d::AudioEngine::end();
        // With UseManualTime the reported time is this fixed 4 s, not the wall time, which would
        // also include play2d and end.
        state.SetIterationTime(seconds);
    }
    state.counters["underruns"] = static_cast<double>(underruns);
    state.counters["playing"] = started;
    tarvo2d::AudioEngine::setSchedulerSource(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

BENCHMARK(BM_Ogg_Vorbisfile_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ogg_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3_Mpg123_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3_Engine)->Unit(benchmark::kMillisecond);
// This benchmark uses manual time, two iterations and seconds as its unit. It is in no ratio pair,
// so only its table line and counters are printed.
BENCHMARK(BM_Streams32_Underruns)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

// The ALSOFT_DRIVERS setenv passes 0 as its last argument, which keeps any value already set in
// the environment.
int main(int argc, char** argv) {
    // No sound card: OpenAL Soft's null output, which mixes in real time.
    setenv("ALSOFT_DRIVERS", "null", 0);
    // Both pairs divide CPU time per iteration; the streams benchmark, whose time is manual, is in
    // neither pair.
    tarvo2d::bench::RatioReporter reporter(
        {
            {"BM_Ogg_Engine", "BM_Ogg_Vorbisfile_Baseline"},
            {"BM_Mp3_Engine", "BM_Mp3_Mpg123_Baseline"},
        },
        "ratio (engine CPU time / library decode loop CPU time)", tarvo2d::bench::RatioTime::Cpu);
    return tarvo2d::bench::runWithRatios(argc, argv, reporter);
}
