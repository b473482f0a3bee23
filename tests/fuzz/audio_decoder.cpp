// The engine's audio decoders over memory: the input is opened by the Ogg
// Vorbis and by the MP3 decoder (openMemory); whichever opens it is read in
// uneven pieces, seeked and read again, up to a bounded number of frames.
#include "FuzzTarget.h"

#include "audio/AudioDecoder.h"
#include "platform/Log.h"

#include <vector>

using namespace tarvo2d;

namespace {

void exercise(AudioDecoder& decoder, const uint8_t* data, size_t size) {
    if (!decoder.openMemory(data, size)) {
        return;
    }
    const uint32_t bytesPerFrame = decoder.getBytesPerFrame();
    FUZZ_CHECK(bytesPerFrame == 2 * decoder.getChannelCount() && decoder.getSampleRate() > 0);
    std::vector<char> buffer(static_cast<size_t>(bytesPerFrame) * 4096);
    for (uint32_t piece : {1u, 7u, 4096u, 1000u, 4096u, 4096u, 4096u, 4096u}) {
        const uint32_t got = decoder.read(piece, buffer.data());
        FUZZ_CHECK(got <= piece);
    }
    const uint32_t frames = decoder.getTotalFrames();
    if (decoder.seek(frames / 2)) {
        (void)decoder.tell();
        FUZZ_CHECK(decoder.readExactFrames(2048, buffer.data()) <= 2048);
    }
    (void)decoder.seek(frames);
    (void)decoder.read(64, buffer.data());
    (void)decoder.seek(0);
    (void)decoder.readExactFrames(512, buffer.data());
    decoder.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScopedLogCapture quiet;
    {
        AudioDecoderOgg ogg;
        exercise(ogg, data, size);
    }
    {
        AudioDecoderMp3 mp3;
        exercise(mp3, data, size);
    }
    return 0;
}
