// Codec costs against their baselines:
//   inflate (gzip and zlib streams, and the container readers) against zlib's
//   one-shot `uncompress` into a block of the known size; a deflated zip
//   entry read whole by FileUtils::readZipEntry (the reading the hot update's
//   extraction goes through) against the same;
//   base64 decoding and XXTEA decryption against memcpy of the same bytes.
// Each pair is printed as a ratio (engine time / baseline time) at the end.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include "base/Base64.h"
#include "base/ZipUtils.h"
#include "base/xxtea.h"
#include "platform/FileUtils.h"

#include <minizip/zip.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using tarvo2d::ArchiveUtils;

namespace {

using Bytes = std::vector<unsigned char>;

// 4 << 20 is 4 MiB (4194304 bytes) of payload for the inflate and zip benchmarks. 1 << 20, or 1
// MiB, is used for XXTEA, and for base64 it is rounded down to 1048575 bytes, a multiple of 3.
constexpr size_t kPayloadBytes = 4 << 20;
constexpr size_t kCipherBytes = 1 << 20;

// Text-like bytes: compresses about as well as script or atlas data.
Bytes makePayload(size_t n) {
    // The words are picked by a fixed-seed linear congruential sequence, so every run builds the
    // same bytes. The final resize cuts the last word so the result is exactly n bytes.
    static const char* words[] = {"sprite ", "node ", "render ", "texture ", "update(", "); ", "return ",
                                  "function ", "0.5, ", "1024, ", "\n", "var x = ", "this._", "if (", "} else {"};
    Bytes out;
    out.reserve(n);
    uint32_t x = 12345;
    while (out.size() < n) {
        x = x * 1103515245u + 12345u;
        // Bits 16 and up of the state choose the word, modulo the 15 entries.
        const char* w = words[(x >> 16) % (sizeof(words) / sizeof(words[0]))];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(n);
    return out;
}

// windowBits 15 gives a zlib stream and 15 + 16 a gzip one. The output block is deflateBound plus
// slack so that a single Z_FINISH call can emit the whole stream; the block is then cut to
// total_out.
Bytes deflateBytes(const Bytes& data, int windowBits) {
    z_stream s{};
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&s, data.size()) + 64);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// The container is a 16-byte header followed by the zlib stream of the payload. The header holds
// 'Q', 'Z', 'Z', the kind byte and eight zero bytes, then the payload size big-endian at offset
// 12.
Bytes makeContainer(const Bytes& payload, char kind) {
    const uint32_t n = static_cast<uint32_t>(payload.size());
    Bytes out = {'Q', 'Z', 'Z', static_cast<unsigned char>(kind), 0, 0, 0, 0, 0, 0, 0, 0,
                 static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                 static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    const Bytes z = deflateBytes(payload, 15);
    out.insert(out.end(), z.begin(), z.end());
    // For kind 'p', everything from offset 12 on, size field included, is passed through
    // decipherQzzWords as 32-bit words in place. The (size - 12) % 4 trailing bytes are left
    // unchanged.
    if (kind == 'p') {
        std::vector<uint32_t> words((out.size() - 12) / 4);
        std::memcpy(words.data(), out.data() + 12, words.size() * 4);  // little-endian host
        ArchiveUtils::decipherQzzWords(words.data(), words.size());
        std::memcpy(out.data() + 12, words.data(), words.size() * 4);
    }
    return out;
}

// Only whole 3-byte groups are encoded, with no padding, 4 characters per group: the 1048575 input
// bytes give 1398100 characters.
std::string base64Encode(const Bytes& data) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += a[(v >> 6) & 63];
        out += a[v & 63];
    }
    return out;  // payload sizes here are multiples of 3
}

// inputs() builds this once, and every benchmark reads the same bytes. Members initialize in
// declaration order, so payload exists before the streams made from it.
struct Inputs {
    Bytes payload = makePayload(kPayloadBytes);
    Bytes gzip = deflateBytes(payload, 15 + 16);
    Bytes zlib = deflateBytes(payload, 15);
    Bytes plainContainer = makeContainer(payload, '!');
    Bytes cipheredContainer = makeContainer(payload, 'p');
    std::string base64 = base64Encode(makePayload(3 * (kCipherBytes / 3)));
    Bytes cipherKey = {'b', 'e', 'n', 'c', 'h', 'k', 'e', 'y'};
    Bytes ciphertext;
    // An archive holding the payload as one deflated entry, "payload.txt".
    std::string archive = (std::filesystem::temp_directory_path() /
                           ("bench_codec_" + std::to_string(getpid()) + ".zip")).string();

    // The archive path carries the process id, so programs run at the same time write separate
    // archives. On any minizip failure archive is cleared, and the destructor then deletes
    // nothing.
    Inputs() {
        zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
        zip_fileinfo info{};
        if (zip == nullptr ||
            zipOpenNewFileInZip64(zip, "payload.txt", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 0) != ZIP_OK ||
            zipWriteInFileInZip(zip, payload.data(), static_cast<unsigned>(payload.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK || zipClose(zip, nullptr) != ZIP_OK) {
            archive.clear();
        }
        ArchiveUtils::setQzzKey(1, 2, 3, 4);
        // The container made by the member initializer predates this setQzzKey call. It is rebuilt
        // so that its words pass through decipherQzzWords after the key (1, 2, 3, 4) is set.
        cipheredContainer = makeContainer(payload, 'p');
        const Bytes plain = makePayload(kCipherBytes);
        xxtea_long n = 0;
        // The encrypted buffer is copied into ciphertext and then freed; n receives its length,
        // which sizes both the copy and the memcpy baseline.
        unsigned char* enc = xxtea_encrypt(plain.data(), static_cast<xxtea_long>(plain.size()), cipherKey.data(),
                                           static_cast<xxtea_long>(cipherKey.size()), &n);
        ciphertext.assign(enc, enc + n);
        std::free(enc);
    }
    ~Inputs() {
        if (!archive.empty()) {
            std::filesystem::remove(archive);
        }
    }
};

// This function-local static is built on the first call, which main makes in the setup before any
// timed run. It is destroyed at exit, and its destructor removes the archive.
const Inputs& inputs() {
    static const Inputs in;
    return in;
}

void BM_Uncompress_Baseline(benchmark::State& state) {
    const Inputs& in = inputs();
    // The output block is allocated once, outside the loop. n is reset each iteration because
    // uncompress overwrites it with the length written.
    Bytes out(in.payload.size());
    for (auto _ : state) {
        uLongf n = out.size();
        // A failed call or a short result marks the run failed, which keeps it out of the ratios.
        if (uncompress(out.data(), &n, in.zlib.data(), in.zlib.size()) != Z_OK || n != in.payload.size()) {
            state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Bytes processed count payload bytes, so throughput for each inflate benchmark is given in
    // output bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.payload.size()));
}

// inflateMemory hands back its own output, which is freed each iteration, so the timed cost
// includes that allocation; the baseline writes into a block allocated once. Success means exactly
// the payload size.
void inflateWith(benchmark::State& state, const Bytes& stream) {
    for (auto _ : state) {
        unsigned char* out = nullptr;
        const ptrdiff_t n = ArchiveUtils::inflateMemory(stream.data(), stream.size(), &out);
        if (n != static_cast<ptrdiff_t>(inputs().payload.size())) {
            state.SkipWithError("inflateMemory failed");
        }
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(inputs().payload.size()));
}

void BM_InflateMemory_Gzip(benchmark::State& state) { inflateWith(state, inputs().gzip); }
void BM_InflateMemory_Zlib(benchmark::State& state) { inflateWith(state, inputs().zlib); }

// Plain and Enciphered differ only in the container's kind byte and the word pass applied when the
// container was built; both must yield exactly the payload size.
void qzzWith(benchmark::State& state, const Bytes& container) {
    for (auto _ : state) {
        unsigned char* out = nullptr;
        const ptrdiff_t n = ArchiveUtils::inflateQzzBuffer(container.data(), container.size(), &out);
        if (n != static_cast<ptrdiff_t>(inputs().payload.size())) {
            state.SkipWithError("inflateQzzBuffer failed");
        }
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(inputs().payload.size()));
}

void BM_InflateQzz_Plain(benchmark::State& state) { qzzWith(state, inputs().plainContainer); }
void BM_InflateQzz_Enciphered(benchmark::State& state) { qzzWith(state, inputs().cipheredContainer); }

// This baseline moves the same number of bytes with a plain copy. ClobberMemory keeps the copy
// from being dropped as a dead store.
void memcpyOf(benchmark::State& state, const unsigned char* bytes, size_t n) {
    Bytes out(n);
    for (auto _ : state) {
        std::memcpy(out.data(), bytes, n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// The base64 ratio divides by a copy of the encoded text, the 1398100 bytes the decoder reads.
void BM_Base64_Memcpy_Baseline(benchmark::State& state) {
    const std::string& text = inputs().base64;
    memcpyOf(state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void BM_Base64_Decode(benchmark::State& state) {
    const std::string& text = inputs().base64;
    for (auto _ : state) {
        unsigned char* out = nullptr;
        const size_t n = tarvo2d::base64Decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &out);
        // Four characters decode to three bytes: 1398100 / 4 × 3 = 1048575.
        if (n != text.size() / 4 * 3) {
            state.SkipWithError("base64Decode failed");
        }
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    // Throughput here counts input characters, as the memcpy baseline does.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Copies the same ciphertext bytes that BM_Xxtea_Decrypt reads, the same count of them.
void BM_Xxtea_Memcpy_Baseline(benchmark::State& state) {
    memcpyOf(state, inputs().ciphertext.data(), inputs().ciphertext.size());
}

void BM_ZipEntry_Read(benchmark::State& state) {
    const Inputs& in = inputs();
    // readZipEntry is given the archive path on every iteration, so its time covers whatever file
    // access that needs as well as the inflate. The baseline inflates from memory.
    tarvo2d::FileUtils* files = tarvo2d::FileUtils::getInstance();
    for (auto _ : state) {
        int64_t n = 0;
        unsigned char* out = files->readZipEntry(in.archive, "payload.txt", &n);
        if (out == nullptr || n != static_cast<int64_t>(in.payload.size())) {
            state.SkipWithError("readZipEntry failed");
        }
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.payload.size()));
}

void BM_Xxtea_Decrypt(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        xxtea_long n = 0;
        unsigned char* out = xxtea_decrypt(in.ciphertext.data(), static_cast<xxtea_long>(in.ciphertext.size()),
                                           in.cipherKey.data(), static_cast<xxtea_long>(in.cipherKey.size()), &n);
        // Success means a buffer holding exactly the 1048576 plaintext bytes.
        if (!out || n != kCipherBytes) {
            state.SkipWithError("xxtea_decrypt failed");
        }
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.ciphertext.size()));
}

// Every benchmark here reports in microseconds. The ratios divide time per iteration, which does
// not depend on this display unit.
BENCHMARK(BM_Uncompress_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InflateMemory_Gzip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InflateMemory_Zlib)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InflateQzz_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InflateQzz_Enciphered)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZipEntry_Read)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Base64_Memcpy_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Base64_Decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Xxtea_Memcpy_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Xxtea_Decrypt)->Unit(benchmark::kMicrosecond);

}  // namespace

// Seven pairs compared on the default Real time. Five share BM_Uncompress_Baseline, and its one
// mean time per iteration is the divisor for each of them.
int main(int argc, char** argv) {
    tarvo2d::bench::RatioReporter reporter({
        {"BM_InflateMemory_Gzip", "BM_Uncompress_Baseline"},
        {"BM_InflateMemory_Zlib", "BM_Uncompress_Baseline"},
        {"BM_InflateQzz_Plain", "BM_Uncompress_Baseline"},
        {"BM_InflateQzz_Enciphered", "BM_Uncompress_Baseline"},
        {"BM_ZipEntry_Read", "BM_Uncompress_Baseline"},
        {"BM_Base64_Decode", "BM_Base64_Memcpy_Baseline"},
        {"BM_Xxtea_Decrypt", "BM_Xxtea_Memcpy_Baseline"},
    });
    // Build the inputs outside the timed runs.
    return tarvo2d::bench::runWithRatios(argc, argv, reporter, [] { inputs(); });
}
