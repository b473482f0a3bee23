// Spine skeleton loading: the JSON reader on a synthetic 1,000-bone skeleton
// (bones, one slot and a region-less point attachment per bone, and an
// animation keying every bone) against a RapidJSON parse of the same text;
// and on a number-heavy skeleton (weighted bounding boxes with deform keys,
// where most of the text is vertex data) against RapidJSON again.
// The ratios (engine time / baseline time) are printed at the end.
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

constexpr int kBoxes = 200;
constexpr int kBoxVertices = 16;

// Weighted vertices: every vertex bound to two bones, so each is nine numbers.
const std::string& weightedJson() {
    static std::string s;
    if (!s.empty()) return s;
    auto number = [](int i, int k) {
        return std::to_string((i * 37 + k * 11) % 200 - 100) + "." + std::to_string(k % 97);
    };
    s = "{\"skeleton\":{\"hash\":\"weighted\",\"spine\":\"3.8.99\"},\"bones\":[{\"name\":\"b0\"}";
    for (int i = 1; i < kBones; ++i) s += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b0\"}";
    s += "],\"slots\":[";
    for (int i = 0; i < kBoxes; ++i) {
        if (i) s += ",";
        s += "{\"name\":\"s" + std::to_string(i) + "\",\"bone\":\"b" + std::to_string(i) + "\"}";
    }
    s += "],\"skins\":[{\"name\":\"default\",\"attachments\":{";
    for (int i = 0; i < kBoxes; ++i) {
        if (i) s += ",";
        s += "\"s" + std::to_string(i) + "\":{\"box\":{\"type\":\"boundingbox\",\"vertexCount\":" +
             std::to_string(kBoxVertices) + ",\"vertices\":[";
        for (int v = 0; v < kBoxVertices; ++v) {
            if (v) s += ",";
            s += "2," + std::to_string((i + v) % kBones) + "," + number(i, v) + "," + number(v, i) + ",0.25," +
                 std::to_string((i * 7 + v) % kBones) + "," + number(i + 1, v) + "," + number(v + 1, i) + ",0.75";
        }
        s += "]}}";
    }
    s += "}}],\"animations\":{\"wobble\":{\"deform\":{\"default\":{";
    for (int i = 0; i < kBoxes; ++i) {
        if (i) s += ",";
        s += "\"s" + std::to_string(i) + "\":{\"box\":[{\"time\":0},{\"time\":0.5,\"offset\":4,\"vertices\":[";
        for (int v = 0; v < kBoxVertices * 2; ++v) {
            if (v) s += ",";
            s += number(i, v);
        }
        s += "]}]}";
    }
    s += "}}}}}";
    return s;
}

void loadWith(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        spine::SkeletonJson reader(static_cast<spine::Atlas*>(nullptr));
        std::unique_ptr<spine::SkeletonData> data(reader.readSkeletonData(text.c_str()));
        // A skipped animation would leave data but an error: the whole skeleton must load.
        if (!data || !reader.getError().isEmpty()) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(data.get());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void rapidJsonWith(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(document.HasParseError());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void BM_SpineJsonLoad(benchmark::State& state) { loadWith(state, skeletonJson()); }
BENCHMARK(BM_SpineJsonLoad)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse_Baseline(benchmark::State& state) { rapidJsonWith(state, skeletonJson()); }
BENCHMARK(BM_RapidJsonParse_Baseline)->Unit(benchmark::kMillisecond);

void BM_SpineJsonLoadWeighted(benchmark::State& state) { loadWith(state, weightedJson()); }
BENCHMARK(BM_SpineJsonLoadWeighted)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParseWeighted_Baseline(benchmark::State& state) { rapidJsonWith(state, weightedJson()); }
BENCHMARK(BM_RapidJsonParseWeighted_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tarvo2d::bench::RatioReporter reporter({{"BM_SpineJsonLoad", "BM_RapidJsonParse_Baseline"},
                                            {"BM_SpineJsonLoadWeighted", "BM_RapidJsonParseWeighted_Baseline"}});
    // Build the texts outside the timed runs.
    return tarvo2d::bench::runWithRatios(argc, argv, reporter, [] {
        skeletonJson();
        weightedJson();
    });
}
