// Matrix costs against plain scalar loops doing the same arithmetic:
//   Mat4::multiply of many matrix pairs against a textbook column-major
//   product written out over float arrays;
//   Mat4::transformPoint of many points against the same four-term sums.
// Each pair is printed as a ratio (engine time / baseline time) at the end.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include "math/Mat4.h"

#include <cstring>
#include <string>
#include <vector>

using tarvo2d::Mat4;
using tarvo2d::Vec3;

namespace {

constexpr size_t kCount = 1024;

struct Inputs {
    std::vector<Mat4> left;
    std::vector<Mat4> right;
    std::vector<Vec3> points;
    Mat4 transform;

    Inputs() {
        uint32_t x = 2463534242u;
        auto next = [&x]() {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return static_cast<float>(x % 2000) / 1000.0f - 1.0f;
        };
        left.resize(kCount);
        right.resize(kCount);
        points.resize(kCount);
        for (size_t i = 0; i < kCount; ++i) {
            for (int k = 0; k < 16; ++k) {
                left[i].m[k] = next();
                right[i].m[k] = next();
            }
            points[i] = Vec3(next(), next(), next());
        }
        Mat4::createRotation(Vec3(1, 2, 3), 0.7f, &transform);
        transform.m[12] = 5.0f;
        transform.m[13] = -2.0f;
        transform.m[14] = 1.0f;
    }
};

const Inputs& inputs() {
    static const Inputs in;
    return in;
}

// dst = a x b, column-major, the sums taken in the same order as the engine.
// Sums go to a local block first, so the stores cannot alias the inputs.
void scalarMultiply(const float* a, const float* b, float* dst) {
    float r[16];
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = a[row] * b[col * 4];
            sum += a[4 + row] * b[col * 4 + 1];
            sum += a[8 + row] * b[col * 4 + 2];
            sum += a[12 + row] * b[col * 4 + 3];
            r[col * 4 + row] = sum;
        }
    }
    std::memcpy(dst, r, sizeof(r));
}

void BM_Mat4Multiply_Baseline(benchmark::State& state) {
    const Inputs& in = inputs();
    std::vector<float> out(kCount * 16);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            scalarMultiply(in.left[i].m, in.right[i].m, &out[i * 16]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_Mat4Multiply_Engine(benchmark::State& state) {
    const Inputs& in = inputs();
    std::vector<Mat4> out(kCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            Mat4::multiply(in.left[i], in.right[i], &out[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_TransformPoint_Baseline(benchmark::State& state) {
    const Inputs& in = inputs();
    const float* m = in.transform.m;
    std::vector<float> out(kCount * 3);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            const float x = in.points[i].x;
            const float y = in.points[i].y;
            const float z = in.points[i].z;
            out[i * 3] = x * m[0] + y * m[4] + z * m[8] + 1.0f * m[12];
            out[i * 3 + 1] = x * m[1] + y * m[5] + z * m[9] + 1.0f * m[13];
            out[i * 3 + 2] = x * m[2] + y * m[6] + z * m[10] + 1.0f * m[14];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_TransformPoint_Engine(benchmark::State& state) {
    const Inputs& in = inputs();
    std::vector<Vec3> out(kCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            out[i] = in.points[i];
            in.transform.transformPoint(&out[i]);  // in place, as the renderer calls it
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

BENCHMARK(BM_Mat4Multiply_Baseline);
BENCHMARK(BM_Mat4Multiply_Engine);
BENCHMARK(BM_TransformPoint_Baseline);
BENCHMARK(BM_TransformPoint_Engine);

}  // namespace

int main(int argc, char** argv) {
    tarvo2d::bench::RatioReporter reporter({
        {"BM_Mat4Multiply_Engine", "BM_Mat4Multiply_Baseline"},
        {"BM_TransformPoint_Engine", "BM_TransformPoint_Baseline"},
    });
    // Build the inputs outside the timed runs.
    return tarvo2d::bench::runWithRatios(argc, argv, reporter, [] { inputs(); });
}
