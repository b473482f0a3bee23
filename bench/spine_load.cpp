// Spine skeleton loading: the JSON reader on a synthetic 1,000-bone skeleton
// (bones, one slot and a region-less point attachment per bone, and an
// animation keying every bone) against a RapidJSON parse of the same text.
// The ratio (engine time / baseline time) is printed at the end.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/SkeletonJson.h"

namespace {

constexpr int kBones = 1000;

const std::string& skeletonJson() {
    static std::string s;
    if (!s.empty()) return s;
    s = "{\"skeleton\":{\"hash\":\"bench\",\"spine\":\"3.8.99\"},\"bones\":[{\"name\":\"b0\"}";
    for (int i = 1; i < kBones; ++i)
        s += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string((i - 1) / 2) +
             "\",\"length\":12.5,\"x\":4,\"y\":-1.5,\"rotation\":" + std::to_string(i % 360) + "}";
    s += "],\"slots\":[";
    for (int i = 0; i < kBones; ++i) {
        if (i) s += ",";
        s += "{\"name\":\"s" + std::to_string(i) + "\",\"bone\":\"b" + std::to_string(i) + "\",\"attachment\":\"p\"}";
    }
    s += "],\"skins\":[{\"name\":\"default\",\"attachments\":{";
    for (int i = 0; i < kBones; ++i) {
        if (i) s += ",";
        s += "\"s" + std::to_string(i) + "\":{\"p\":{\"type\":\"point\",\"x\":1,\"rotation\":45}}";
    }
    s += "}}],\"animations\":{\"idle\":{\"bones\":{";
    for (int i = 0; i < kBones; ++i) {
        if (i) s += ",";
        s += "\"b" + std::to_string(i) + "\":{\"rotate\":[{\"time\":0,\"curve\":0.25,\"c3\":0.75},{\"time\":1,\"angle\":15}]}";
    }
    s += "}}}}";
    return s;
}

void BM_SpineJsonLoad(benchmark::State& state) {
    const std::string& text = skeletonJson();
    for (auto _ : state) {
        spine::SkeletonJson reader(static_cast<spine::Atlas*>(nullptr));
        std::unique_ptr<spine::SkeletonData> data(reader.readSkeletonData(text.c_str()));
        if (!data) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(data.get());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_SpineJsonLoad)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse_Baseline(benchmark::State& state) {
    const std::string& text = skeletonJson();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(document.HasParseError());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_RapidJsonParse_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tarvo2d::bench::RatioReporter reporter({{"BM_SpineJsonLoad", "BM_RapidJsonParse_Baseline"}});
    // Build the text outside the timed runs.
    return tarvo2d::bench::runWithRatios(argc, argv, reporter, [] { skeletonJson(); });
}
