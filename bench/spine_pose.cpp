// Spine pose per frame: 100 skeletons of 60 bones with 4 constraints (two IK,
// two transform), each driven by an animation state with 2 mixed tracks
// (update, apply, world transforms), against a flat loop doing the same pose
// work over 100 x 60 bones: both tracks sampled and mixed, cos/sin, parent x
// local.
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

// The flat anchor: the same pose work on plain arrays. Every bone has a
// rotate and a translate track in each of the two animations (3 keys, a
// bezier-eased first segment sampled from a 10-step table as the runtime
// does); each frame samples both tracks, mixes the second over the first at
// alpha 0.5 with the angle wrapped, builds the local matrix with cos/sin and
// concatenates it under the parent's world matrix.
struct FlatPose {
    static constexpr int kKeys = 3;
    static constexpr int kCurveSteps = 10;
    FlatPose()
        : keyTime{0, 0.5f, 1},
          angle(2 * kBones * kKeys),
          keyX(2 * kBones * kKeys),
          setupRotation(kBones),
          setupX(kBones),
          parent(kBones),
          time(kSkeletons),
          world((size_t)kSkeletons * kBones * 6) {
        for (int i = 0; i < kBones; ++i) {
            parent[i] = i == 0 ? -1 : (i - 1) / 2;
            setupRotation[i] = i == 0 ? 0 : (float)(i * 7 % 90);
            setupX[i] = i == 0 ? 0 : (float)(5 + i % 7);
            for (int a = 0; a < 2; ++a) {
                float* ang = &angle[(size_t)(a * kBones + i) * kKeys];
                float* x = &keyX[(size_t)(a * kBones + i) * kKeys];
                ang[0] = 0, ang[1] = (float)(10 + a * 5), ang[2] = 0;
                x[0] = 0, x[1] = 1.5f, x[2] = 3;
            }
        }
        // Ease table of the first segment: (x, y) at 10 steps of the cubic.
        for (int k = 0; k < kCurveSteps; ++k) {
            const float t = (k + 1) / (float)kCurveSteps, u = 1 - t;
            curve[k * 2] = 3 * u * u * t * 0.25f + 3 * u * t * t * 0.75f + t * t * t;
            curve[k * 2 + 1] = 3 * u * u * t * 0 + 3 * u * t * t * 1 + t * t * t;
        }
        for (int s = 0; s < kSkeletons; ++s) time[s] = 0.01f * (float)s;
    }
    // d brought into -180..180 (nearest whole turn removed).
    static float wrap(float d) {
        const float q = d / 360;
        return d - (float)(int)(q + (q < 0 ? -0.5f : 0.5f)) * 360;
    }
    float ease(float p) const {
        for (int k = 0; k < kCurveSteps; ++k) {
            if (curve[k * 2] >= p) {
                const float px = k ? curve[k * 2 - 2] : 0, py = k ? curve[k * 2 - 1] : 0;
                return py + (curve[k * 2 + 1] - py) * (p - px) / (curve[k * 2] - px);
            }
        }
        return 1;
    }
    // One track's rotate and x at time t.
    void sample(int track, int bone, float t, float& r, float& x) const {
        const float* ang = &angle[(size_t)(track * kBones + bone) * kKeys];
        const float* kx = &keyX[(size_t)(track * kBones + bone) * kKeys];
        int k = 1;
        while (k < kKeys - 1 && keyTime[k] <= t) ++k;
        float p = (t - keyTime[k - 1]) / (keyTime[k] - keyTime[k - 1]);
        if (k == 1) p = ease(p);
        const float d = wrap(ang[k] - ang[k - 1]);
        r = ang[k - 1] + d * p;
        x = kx[k - 1] + (kx[k] - kx[k - 1]) * (t - keyTime[k - 1]) / (keyTime[k] - keyTime[k - 1]);
    }
    float keyTime[kKeys];
    std::vector<float> angle, keyX, setupRotation, setupX;
    std::vector<int> parent;
    std::vector<float> time, world;
    float curve[kCurveSteps * 2];
};

void BM_FlatPoseBaseline(benchmark::State& state) {
    static FlatPose f;
    for (auto _ : state) {
        for (int s = 0; s < kSkeletons; ++s) {
            float t = f.time[s] + 1.0f / 60;
            if (t >= 1) t -= 1;
            f.time[s] = t;
            float* w = &f.world[(size_t)s * kBones * 6];
            for (int i = 0; i < kBones; ++i) {
                float r0, x0, r1, x1;
                f.sample(0, i, t, r0, x0);
                f.sample(1, i, t, r1, x1);
                const float rotation = f.setupRotation[i] + r0 + FlatPose::wrap(r1 - r0) * 0.5f;
                const float x = f.setupX[i] + x0 + (x1 - x0) * 0.5f;
                const float rad = rotation * 0.017453292f;
                const float c = std::cos(rad), sn = std::sin(rad);
                float* wo = w + i * 6;
                if (f.parent[i] < 0) {
                    wo[0] = c, wo[1] = -sn, wo[2] = x, wo[3] = sn, wo[4] = c, wo[5] = 0;
                    continue;
                }
                const float* p = w + f.parent[i] * 6;
                wo[0] = p[0] * c + p[1] * sn;
                wo[1] = -p[0] * sn + p[1] * c;
                wo[2] = p[0] * x + p[2];
                wo[3] = p[3] * c + p[4] * sn;
                wo[4] = -p[3] * sn + p[4] * c;
                wo[5] = p[3] * x + p[5];
            }
        }
        benchmark::DoNotOptimize(f.world.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FlatPoseBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tarvo2d::bench::RatioReporter reporter({{"BM_SpinePoseFrame", "BM_FlatPoseBaseline"}});
    // Build the skeletons outside the timed runs.
    return tarvo2d::bench::runWithRatios(argc, argv, reporter, [] { rig(); });
}
