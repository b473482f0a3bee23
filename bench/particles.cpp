// The particle simulator: 10k live particles advanced and written as quads
// into the shared middleware buffers per frame, against a memcpy of the same
// vertex and index bytes (the least any producer must do).
#include "BenchRatio.h"

#include "../tests/unit/gfx/GLRecorder.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "particle/ParticleSimulator.h"
#include "renderer/core/Effect.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

#include <cstring>
#include <vector>

using namespace tarvo2d;

namespace {

// Particles emitted before timing. The baseline uses the same count to size its buffers.
constexpr int kParticles = 10000;

void BM_Particles10k(benchmark::State& state) {
    // The recorder takes the GL calls. With keepText off, the recorder is told not to keep text
    // for the calls.
    renderer::testing::GLRecorder recorder;
    recorder.keepText = false;
    // The device singleton is created before any renderer object and destroyed last, after the
    // manager.
    renderer::DeviceGraphics::getInstance();
    auto* node = new renderer::NodeProxy();
    auto* assembler = new renderer::CustomAssembler();
    node->setAssembler(assembler);
    auto* effect = new renderer::Effect();
    auto* sim = new ParticleSimulator();
    ParticleSimulator::seedRandom(1);
    sim->bindNodeProxy(node);
    sim->setEffect(effect);
    sim->updateUVs({0, 1, 1, 1, 0, 0, 1, 0});
    // A life of 1e6 seconds keeps all 10 000 particles alive through the timed frames, so the
    // count stays at kParticles.
    sim->life = 1e6f;
    sim->startSize = 8;
    sim->speed = 30;
    sim->angleVar = 180;
    sim->setGravity(0, -10, 0);
    sim->onEnable();
    sim->reset();
    // All particles are emitted at the origin before timing starts. Speed 30 with an angle
    // variation of 180 then spreads them out.
    for (int i = 0; i < kParticles; ++i) sim->emitParticle(Vec3());
    middleware::MiddlewareManager* manager = middleware::MiddlewareManager::getInstance();
    for (auto _ : state) {
        // One frame with a 0.016 s step. The loop calls only the manager, never the simulator
        // directly.
        manager->render(0.016f);
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
    // Teardown disables the simulator before releasing it and the objects it was bound to.
    sim->onDisable();
    sim->release();
    effect->release();
    assembler->release();
    node->release();
    middleware::MiddlewareManager::destroyInstance();
    renderer::DeviceGraphics::destroy();
}
BENCHMARK(BM_Particles10k)->Unit(benchmark::kMicrosecond);

void BM_MemcpyQuads10k(benchmark::State& state) {
    // Per particle, 80 bytes of vertices plus 12 bytes of indices make 92. The source holds both,
    // and they are split across two copies into separate buffers.
    std::vector<uint8_t> source(kParticles * 92, 1);
    std::vector<uint8_t> vertices(kParticles * 80), indices(kParticles * 12);
    for (auto _ : state) {
        memcpy(vertices.data(), source.data(), vertices.size());
        memcpy(indices.data(), source.data() + vertices.size(), indices.size());
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_MemcpyQuads10k)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::RatioReporter reporter({{"BM_Particles10k", "BM_MemcpyQuads10k"}},
                                  "ratio (simulate + write 10k particles / memcpy of their bytes)");
    return bench::runWithRatios(argc, argv, reporter);
}
