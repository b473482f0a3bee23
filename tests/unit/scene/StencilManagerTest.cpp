// Stencil masks: the state each stage gives a batch, depth limits and
// unbalanced exits.
#include "platform/Log.h"
#include "renderer/core/Effect.h"
#include "renderer/core/Pass.h"
#include "renderer/core/Technique.h"
#include "renderer/scene/StencilManager.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace tarvo2d {
namespace renderer {
namespace {

class StencilTest : public ::testing::Test {
protected:
    void SetUp() override {
        stencil = StencilManager::getInstance();
        stencil->reset();
        Pass* a = new Pass("sprite", nullptr);
        Pass* b = new Pass("sprite", nullptr);
        Technique* technique = new Technique("t", {a, b});
        a->release();
        b->release();
        effect = new Effect();
        effect->init({technique});
        technique->release();
    }
    void TearDown() override {
        effect->release();
        stencil->reset();
    }
    // The states pass i draws with under the current stage: its own, with
    // the stage's stencil state put over them.
    std::array<int32_t, Pass::STATE_COUNT> drawn(size_t i) {
        std::array<int32_t, Pass::STATE_COUNT> states{};
        effect->getPasses().at(i)->getStates(states);
        stencil->currentState().applyTo(states);
        return states;
    }
    // (func, ref, mask, failOp, zFailOp, zPassOp, writeMask) of the front
    // face (checked against the back face) pass i draws with.
    std::vector<int32_t> front(size_t i) {
        const std::array<int32_t, Pass::STATE_COUNT> states = drawn(i);
        std::vector<int32_t> out;
        for (size_t s = Pass::STENCIL_FUNC_FRONT; s <= Pass::STENCIL_WRITE_MASK_FRONT; ++s) {
            out.push_back(states[s]);
            EXPECT_EQ(states[s], states[s + Pass::STENCIL_FUNC_BACK - Pass::STENCIL_FUNC_FRONT]) << s;
        }
        return out;
    }
    StencilManager* stencil = nullptr;
    Effect* effect = nullptr;
};

TEST_F(StencilTest, StagesGiveTheirStencilStateWithoutWritingTheEffect) {
    struct Case {
        std::vector<bool> masks;
        StencilManager::Stage stage;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {{false}, StencilManager::CLEAR, {GL_NEVER, 1, 1, GL_ZERO, GL_KEEP, GL_KEEP, 1}},
        {{false}, StencilManager::ENTER_LEVEL, {GL_NEVER, 1, 1, GL_REPLACE, GL_KEEP, GL_KEEP, 1}},
        {{false}, StencilManager::ENABLED, {GL_EQUAL, 1, 1, GL_KEEP, GL_KEEP, GL_KEEP, 1}},
        // Second mask inverted: clear writes bit 2 with REPLACE, enabled tests EQUAL 3.
        {{false, true}, StencilManager::CLEAR, {GL_NEVER, 2, 2, GL_REPLACE, GL_KEEP, GL_KEEP, 2}},
        {{false, true}, StencilManager::ENTER_LEVEL, {GL_NEVER, 2, 2, GL_ZERO, GL_KEEP, GL_KEEP, 2}},
        {{false, true}, StencilManager::ENABLED, {GL_EQUAL, 3, 3, GL_KEEP, GL_KEEP, GL_KEEP, 2}},
    };
    for (const Case& c : cases) {
        stencil->reset();
        for (bool inverted : c.masks) stencil->pushMask(inverted);
        if (c.stage == StencilManager::CLEAR) stencil->clear();
        if (c.stage == StencilManager::ENTER_LEVEL) stencil->enterLevel();
        if (c.stage == StencilManager::ENABLED) stencil->enableMask();
        EXPECT_EQ(front(0), c.expected) << c.masks.size() << " masks, stage " << c.stage;
        EXPECT_EQ(front(1), c.expected);
        EXPECT_EQ(drawn(1)[Pass::STENCIL_TEST], 1);
        EXPECT_EQ(effect->getPasses().at(1)->getOwnState(Pass::STENCIL_TEST), -1) << "the effect is not written";
    }
    // Disabled: the stencil test is off, whatever the effect says.
    stencil->reset();
    effect->setStencilTest(1);
    EXPECT_EQ(drawn(0)[Pass::STENCIL_TEST], 0);
    EXPECT_EQ(effect->getPasses().at(0)->getOwnState(Pass::STENCIL_TEST), 1);
    // Every change of stage or stack moves the version.
    uint64_t version = stencil->version();
    const std::function<void()> changes[] = {[&] { stencil->pushMask(false); }, [&] { stencil->clear(); },
                                             [&] { stencil->enterLevel(); },    [&] { stencil->enableMask(); },
                                             [&] { stencil->exitMask(); },      [&] { stencil->reset(); }};
    for (const auto& change : changes) {
        change();
        EXPECT_NE(stencil->version(), version);
        version = stencil->version();
    }
}

TEST_F(StencilTest, DeepMasksAreRefusedAndTheStackStaysBalanced) {
    ScopedLogCapture capture;
    for (int i = 0; i < 10; ++i) stencil->pushMask(false);
    EXPECT_EQ(stencil->getMaskDepth(), 8u);
    EXPECT_NE(capture.all().find("StencilManager:pushMask _maxLevel:8 is out of range"), std::string::npos);
    stencil->enableMask();
    EXPECT_EQ(front(0)[1], 255);
    EXPECT_EQ(front(0)[6], 128);
    // The two refused masks exit first; the eight real ones stay open.
    stencil->exitMask();
    stencil->exitMask();
    EXPECT_EQ(stencil->getMaskDepth(), 8u);
    EXPECT_EQ(stencil->getStage(), StencilManager::ENABLED);
    for (int i = 0; i < 8; ++i) stencil->exitMask();
    EXPECT_EQ(stencil->getMaskDepth(), 0u);
    EXPECT_EQ(stencil->getStage(), StencilManager::DISABLED);
    capture.clear();
    stencil->exitMask();
    EXPECT_NE(capture.all().find("StencilManager:exitMask _maskStack:0 size is 0"), std::string::npos);
    EXPECT_EQ(stencil->getStage(), StencilManager::DISABLED);
}

}  // namespace
}  // namespace renderer
}  // namespace tarvo2d
