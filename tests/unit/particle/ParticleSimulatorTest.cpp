// The particle simulator as a middleware producer: emission timing, quads
// written into the shared buffers, callbacks, limits, and a fixed seed.
#include "unit/gfx/GfxTestUtils.h"

#include "editor-support/middleware/MiddlewareManager.h"
#include "particle/ParticleSimulator.h"
#include "platform/Log.h"
#include "renderer/core/Effect.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tarvo2d {
namespace {

using middleware::MiddlewareManager;
using renderer::testing::DeviceTest;

// Builds a simulator bound to a fresh node proxy, custom assembler and effect for every test, on
// top of the device fixture. TearDown releases them and destroys the middleware manager singleton,
// so no buffers or update entries carry into the next test.
class ParticleTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The generator is seeded before the simulator exists, so any random values it draws are
        // the same on every run.
        ParticleSimulator::seedRandom(42);
        node = new renderer::NodeProxy();
        assembler = new renderer::CustomAssembler();
        node->setAssembler(assembler);
        effect = new renderer::Effect();
        sim = new ParticleSimulator();
        sim->bindNodeProxy(node);
        sim->setEffect(effect);
        // Eight values give one UV pair for each of the four quad corners, in vertex order. The
        // quad test reads the first pair back as vertex 0's u of 0 and v of 1.
        sim->updateUVs({0, 1, 1, 1, 0, 0, 1, 0});
        // The simulator is enabled last, once the node, effect and UVs are in place, so the first
        // rendered frame has everything it writes with.
        sim->onEnable();
    }
    void TearDown() override {
        // The callback test may already have released the simulator and set this pointer to null.
        if (sim != nullptr) sim->release();
        assembler->release();
        node->release();
        effect->release();
        MiddlewareManager::destroyInstance();
        DeviceTest::TearDown();
    }
    // One manager render is one frame. The emission test shows that a 0.1 s request moves the
    // simulators on by only about 0.0333 s.
    void frame(float dt) { MiddlewareManager::getInstance()->render(dt); }
    // Each vertex in this buffer is five 4-byte values: x, y, u, v and a packed colour, so one
    // quad takes 80 bytes.
    middleware::MeshBuffer* mesh() { return MiddlewareManager::getInstance()->getMeshBuffer(middleware::VF_XYUVC); }
    // Fixed particles: no variance anywhere.
    void plain() {
        // Start and end colours match with zero variance, so every vertex carries exactly 10, 20,
        // 30, 255. With a 10 s life, nothing dies during these short tests.
        sim->setStartColor(10, 20, 30, 255);
        sim->setStartColorVar(0, 0, 0, 0);
        sim->setEndColor(10, 20, 30, 255);
        sim->setEndColorVar(0, 0, 0, 0);
        sim->life = 10;
        sim->startSize = 10;
        sim->endSize = -1;
    }

    renderer::NodeProxy* node = nullptr;
    renderer::CustomAssembler* assembler = nullptr;
    renderer::Effect* effect = nullptr;
    ParticleSimulator* sim = nullptr;
};

// At 10 particles per second and 0.0333 s per frame, one particle is due every three frames. The
// count therefore steps up on the fourth, seventh and tenth frames and then holds at
// totalParticles, which is 3.
TEST_F(ParticleTest, EmissionFollowsTheRateWithClampedFrames) {
    plain();
    sim->emissionRate = 10;
    sim->totalParticles = 3;
    sim->reset();
    std::vector<size_t> counts;
    for (int i = 0; i < 16; ++i) {
        frame(0.1f);  // advances 0.0333 s only
        counts.push_back(sim->getParticleCount());
    }
    EXPECT_EQ(counts, (std::vector<size_t>{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3}));
}

// Size 10 with aspect ratio 2 makes a quad 10 wide and 5 high. Around the centre (100, 200), the
// corners sit at x 95 or 105 and y 197.5 or 202.5.
TEST_F(ParticleTest, OneQuadIsWrittenWithAspectColourAndUvs) {
    plain();
    sim->aspectRatio = 2;
    sim->setSourcePos(0, 0, 0);
    sim->setPosVar(0, 0, 0);
    Mat4 world;
    Mat4::createTranslation(100, 200, 0, &world);
    node->setWorldMatrix(world);
    sim->reset();
    sim->emitParticle(Vec3(100, 200, 0));
    frame(0.01f);
    EXPECT_FALSE(assembler->getUseModel());
    middleware::IOBuffer& vb = mesh()->getVertexIO();
    // Exactly one quad is written: 4 vertices times 5 values times 4 bytes is 80.
    ASSERT_EQ(vb.length(), 80u);
    float v[20];
    memcpy(v, vb.getBuffer(), 80);
    // Corners (-hw,-hh), (hw,-hh), (-hw,hh), (hw,hh) with hw 5, hh 2.5.
    const float expected[4][2] = {{95, 197.5f}, {105, 197.5f}, {95, 202.5f}, {105, 202.5f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(v[k * 5], expected[k][0], 1e-4f) << k;
        EXPECT_NEAR(v[k * 5 + 1], expected[k][1], 1e-4f) << k;
        uint32_t color = 0;
        // The colour slot holds packed bytes rather than a float, so it is copied out as a uint32.
        // It is compared with red in the low byte up to alpha in the high byte.
        memcpy(&color, &v[k * 5 + 4], 4);
        EXPECT_EQ(color, 10u | 20u << 8 | 30u << 16 | 255u << 24);
    }
    // v[2] and v[3] are vertex 0's u and v, from the first UV pair (0, 1). v[17] is vertex 3's u,
    // from the last pair (1, 0).
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(v[3], 1);
    EXPECT_EQ(v[17], 1);
    uint16_t indices[6];
    memcpy(indices, mesh()->getIndexIO().getBuffer(), 12);
    // Two triangles cover the four corners: 0-1-2 and 1-3-2.
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
    renderer::InputAssembler* ia = assembler->getIA(0);
    ASSERT_NE(ia, nullptr);
    EXPECT_EQ(ia->getStart(), 0);
    EXPECT_EQ(ia->getCount(), 6);
    EXPECT_EQ(ia->getVertexBuffer(), mesh()->getGLVertexBuffers()[0]);
    EXPECT_EQ(assembler->getEffect(0), effect);

    // Aspect 0.5: 5 wide, 10 high.
    sim->aspectRatio = 0.5f;
    frame(0.01f);
    memcpy(v, vb.getBuffer(), 80);
    // The same particle is rewritten with the new aspect. v[5] - v[0] is the x gap between
    // vertices 1 and 0, and v[11] - v[1] is the y gap between vertices 2 and 0.
    EXPECT_NEAR(v[5] - v[0], 5, 1e-4f);
    EXPECT_NEAR(v[11] - v[1], 10, 1e-4f);
}

// Six values cover only three corners, and the particle then writes no vertex at all.
TEST_F(ParticleTest, ASixValueUvListDrawsNothing) {
    plain();
    sim->updateUVs({0, 1, 1, 1, 0, 0});
    sim->reset();
    sim->emitParticle(Vec3());
    frame(0.01f);
    EXPECT_EQ(mesh()->getVertexIO().length(), 0u);
}

// With a 0.05 s duration, the stop callback fires once. The finished callback disables and
// releases the simulator from inside itself and nulls the pointer. That ends the frame loop and
// makes TearDown skip its release.
TEST_F(ParticleTest, StopAndFinishedCallbacksAndAReleaseInsideThem) {
    plain();
    sim->life = 0.05f;
    sim->emissionRate = 100;
    sim->totalParticles = 10;
    sim->duration = 0.05f;
    int stops = 0, finishes = 0;
    sim->setStopCallback([&] {
        ++stops;
        sim->stop();
    });
    sim->setFinishedCallback([&] {
        ++finishes;
        // The owner lets go of the simulator from inside its own callback.
        sim->onDisable();
        sim->release();
        sim = nullptr;
    });
    sim->reset();
    for (int i = 0; i < 20 && sim != nullptr; ++i) frame(0.02f);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(sim, nullptr);
    frame(0.02f);  // the manager no longer knows it
    // onDisable inside the callback took the simulator off the manager's update list.
    EXPECT_TRUE(MiddlewareManager::getInstance()->getUpdateList().empty());
}

// No emission rate is set here, and five frames past the 0.01 s duration bring no stop callback. A
// hand-emitted particle with life 0 then lasts a single frame.
TEST_F(ParticleTest, ZeroRateNeverStopsAndZeroLifeLivesOneFrame) {
    plain();
    sim->life = 0;
    sim->duration = 0.01f;
    int stops = 0;
    sim->setStopCallback([&] { ++stops; });
    sim->reset();
    for (int i = 0; i < 5; ++i) frame(0.02f);
    EXPECT_EQ(stops, 0);
    sim->emitParticle(Vec3());
    EXPECT_EQ(sim->getParticleCount(), 1u);
    frame(0.001f);
    EXPECT_EQ(sim->getParticleCount(), 0u) << "0.001 s of life is used up by the first frame";
    // The dead particle's storage goes back to the free list, which is static and shared by every
    // simulator.
    EXPECT_GE(ParticleSimulator::freeListSize(), 1u);
}

// Emitting 100 more than kMaxDrawnParticles makes the draw stop at kMaxDrawnParticles quads of six
// indices each. It also logs a line saying they do not fit in one draw.
TEST_F(ParticleTest, MoreParticlesThanOneRangeHoldsAreClampedWithALogLine) {
    plain();
    sim->reset();
    for (uint32_t i = 0; i < ParticleSimulator::kMaxDrawnParticles + 100; ++i) sim->emitParticle(Vec3());
    ScopedLogCapture capture;
    frame(0.01f);
    renderer::InputAssembler* ia = assembler->getIA(0);
    ASSERT_NE(ia, nullptr);
    EXPECT_EQ(ia->getCount(), static_cast<int32_t>(ParticleSimulator::kMaxDrawnParticles * 6));
    EXPECT_NE(capture.all().find("fit in one draw"), std::string::npos);
    // Every index addresses a vertex of the range.
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(mesh()->getIndexIO().getBuffer());
    uint32_t maxIndex = 0;
    for (int32_t i = 0; i < ia->getCount(); ++i) maxIndex = std::max<uint32_t>(maxIndex, indices[i]);
    // 65535 is the largest 16-bit index, so the drawn quads use exactly the 65536 vertices that a
    // 16-bit index range can reach.
    EXPECT_EQ(maxIndex, 65535u);
    // Each vertex is 20 bytes, so this quotient is the vertex count.
    EXPECT_LE(mesh()->getVertexIO().length() / 20, 65536u);
}

TEST_F(ParticleTest, AFixedSeedGivesTheSameParticles) {
    // Each run re-seeds and resets before setting the same parameters, so both runs draw the same
    // random sequence. At 200 per second over 30 frames of 0.016 s, the pool reaches its cap of
    // 50.
    auto run = [&] {
        ParticleSimulator::seedRandom(7);
        sim->reset();
        sim->life = 2;
        sim->lifeVar = 1;
        sim->speed = 50;
        sim->speedVar = 20;
        sim->angleVar = 180;
        sim->startSize = 8;
        sim->startSizeVar = 4;
        sim->emissionRate = 200;
        sim->totalParticles = 50;
        sim->setGravity(0, -30, 0);
        for (int i = 0; i < 30; ++i) frame(0.016f);
        std::vector<float> state;
        for (const Particle* p : sim->getParticles()) {
            state.insert(state.end(), {p->pos.x, p->pos.y, p->size, p->timeToLive, p->color[0]});
        }
        return state;
    };
    const std::vector<float> first = run();
    const std::vector<float> second = run();
    // 50 particles, with five recorded values each.
    EXPECT_EQ(first.size(), 50u * 5);
    EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace tarvo2d
