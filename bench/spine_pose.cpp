// Spine pose per frame: 100 skeletons of 60 bones with 4 constraints (two IK,
// two transform), each driven by an animation state with 2 mixed tracks
// (update, apply, world transforms), against a flat loop doing the same
// parent x local matrix products over 100 x 60 bones with precomputed locals.
// The ratio (engine time / baseline time) is printed at the end.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "editor-support/spine/AnimationState.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonJson.h"

namespace {

constexpr int kSkeletons = 100;
constexpr int kBones = 60;

std::string skeletonJson() {
    std::string s = "{\"bones\":[{\"name\":\"b0\"}";
    for (int i = 1; i < kBones; ++i) {
        s += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string((i - 1) / 2) +
             "\",\"length\":10,\"x\":" + std::to_string(5 + i % 7) + ",\"rotation\":" + std::to_string(i * 7 % 90) + "}";
    }
    s += "],\"ik\":[{\"name\":\"ik1\",\"order\":0,\"bones\":[\"b40\"],\"target\":\"b3\"},"
         "{\"name\":\"ik2\",\"order\":1,\"bones\":[\"b21\",\"b43\"],\"target\":\"b5\"}],"
         "\"transform\":[{\"name\":\"t1\",\"order\":2,\"bones\":[\"b50\"],\"target\":\"b2\",\"rotateMix\":0.5},"
         "{\"name\":\"t2\",\"order\":3,\"bones\":[\"b55\"],\"target\":\"b6\",\"local\":true,\"translateMix\":0.5}],"
         "\"animations\":{";
    const char* names[] = {"walk", "wave"};
    for (int a = 0; a < 2; ++a) {
        if (a) s += ",";
        s += std::string("\"") + names[a] + "\":{\"bones\":{";
        for (int i = 0; i < kBones; ++i) {
            if (i) s += ",";
            s += "\"b" + std::to_string(i) + "\":{\"rotate\":[{\"time\":0,\"curve\":0.25,\"c3\":0.75},{\"time\":0.5,\"angle\":" +
                 std::to_string(10 + a * 5) + "},{\"time\":1}],\"translate\":[{\"time\":0},{\"time\":1,\"x\":3}]}";
        }
        s += "}}";
    }
    s += "}}";
    return s;
}

struct Rig {
    Rig() {
        spine::SkeletonJson reader(static_cast<spine::Atlas*>(nullptr));
        data.reset(reader.readSkeletonData(skeletonJson().c_str()));
        if (!data) {
            std::fprintf(stderr, "skeleton failed: %s\n", reader.getError().buffer());
            std::abort();
        }
        stateData.reset(new spine::AnimationStateData(data.get()));
        stateData->setDefaultMix(0.2f);
        for (int i = 0; i < kSkeletons; ++i) {
            skeletons.emplace_back(new spine::Skeleton(data.get()));
            states.emplace_back(new spine::AnimationState(stateData.get()));
            states.back()->setAnimation(0, spine::String("walk"), true);
            spine::TrackEntry* wave = states.back()->setAnimation(1, spine::String("wave"), true);
            wave->setAlpha(0.5f);
            states.back()->update(0.01f * (float)i);
        }
    }
    std::unique_ptr<spine::SkeletonData> data;
    std::unique_ptr<spine::AnimationStateData> stateData;
    std::vector<std::unique_ptr<spine::Skeleton> > skeletons;
    std::vector<std::unique_ptr<spine::AnimationState> > states;
};

Rig& rig() {
    static Rig r;
    return r;
}

void BM_SpinePoseFrame(benchmark::State& state) {
    Rig& r = rig();
    for (auto _ : state) {
        for (int i = 0; i < kSkeletons; ++i) {
            r.states[i]->update(1.0f / 60);
            r.states[i]->apply(*r.skeletons[i]);
            r.skeletons[i]->updateWorldTransform();
        }
        benchmark::DoNotOptimize(r.skeletons[0]->getBones()[kBones - 1]->getWorldX());
    }
}
BENCHMARK(BM_SpinePoseFrame)->Unit(benchmark::kMicrosecond);

struct FlatBones {
    FlatBones() : local(kSkeletons * kBones * 6), world(kSkeletons * kBones * 6), parent(kBones) {
        for (int i = 0; i < kBones; ++i) parent[i] = i == 0 ? -1 : (i - 1) / 2;
        for (size_t i = 0; i < local.size(); i += 6) {
            float r = (float)(i % 90) * 0.017453292f;
            local[i] = std::cos(r);
            local[i + 1] = -std::sin(r);
            local[i + 2] = 5;
            local[i + 3] = std::sin(r);
            local[i + 4] = std::cos(r);
            local[i + 5] = 0;
        }
    }
    std::vector<float> local, world;
    std::vector<int> parent;
};

void BM_FlatMatrixBaseline(benchmark::State& state) {
    static FlatBones f;
    for (auto _ : state) {
        for (int s = 0; s < kSkeletons; ++s) {
            float* l = &f.local[(size_t)s * kBones * 6];
            float* w = &f.world[(size_t)s * kBones * 6];
            for (int i = 0; i < kBones; ++i) {
                float* lo = l + i * 6;
                float* wo = w + i * 6;
                if (f.parent[i] < 0) {
                    for (int k = 0; k < 6; ++k) wo[k] = lo[k];
                    continue;
                }
                const float* p = w + f.parent[i] * 6;
                wo[0] = p[0] * lo[0] + p[1] * lo[3];
                wo[1] = p[0] * lo[1] + p[1] * lo[4];
                wo[2] = p[0] * lo[2] + p[1] * lo[5] + p[2];
                wo[3] = p[3] * lo[0] + p[4] * lo[3];
                wo[4] = p[3] * lo[1] + p[4] * lo[4];
                wo[5] = p[3] * lo[2] + p[4] * lo[5] + p[5];
            }
        }
        benchmark::DoNotOptimize(f.world.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FlatMatrixBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tarvo2d::bench::RatioReporter reporter({{"BM_SpinePoseFrame", "BM_FlatMatrixBaseline"}});
    // Build the skeletons outside the timed runs.
    return tarvo2d::bench::runWithRatios(argc, argv, reporter, [] { rig(); });
}
