// Shared set-up of the DragonBones engine-side tests: a fake-GL graphics
// device (so the middleware mesh buffers and textures exist without a
// display), the engine factory with the knight fixture and its two atlas
// textures, a node proxy with a custom assembler and an effect of one pass,
// and a frame step that runs the middleware manager as the render flow does.
#pragma once

#include "unit/gfx/GfxTestUtils.h"

#include "base/AutoreleasePool.h"
#include "editor-support/dragonbones/animation/Animation.h"
#include "editor-support/dragonbones/engine/ArmatureCache.h"
#include "editor-support/dragonbones/engine/AttachUtil.h"
#include "editor-support/dragonbones/engine/QZArmatureDisplay.h"
#include "editor-support/dragonbones/engine/QZFactory.h"
#include "editor-support/dragonbones/engine/QZSlot.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "platform/FileUtils.h"
#include "renderer/core/Effect.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace dbengine {

using namespace dragonBones;
using tarvo2d::Mat4;
using tarvo2d::middleware::MeshBuffer;
using tarvo2d::middleware::MiddlewareManager;
using tarvo2d::renderer::CustomAssembler;
using tarvo2d::renderer::Effect;
using tarvo2d::renderer::EffectVariant;
using tarvo2d::renderer::NodeProxy;
using tarvo2d::renderer::Pass;

inline std::string fixturePath(const std::string& name) {
    return std::string(TARVO_TEST_FIXTURES) + "/dragonbones/" + name;
}

// Clears the current autorelease pool at a known point instead of at a frame boundary, so
// autoreleased objects are freed unless something retained them; SetUp, knight(), frame() and
// TearDown all call it, and reference-count checks in the tests rely on it.
inline void drainPool() { tarvo2d::AutoreleasePoolStack::getInstance()->getCurrentPool()->clear(); }

// One vertex as written into a mesh buffer.
struct Vertex {
    // Four floats (16 bytes) then four colour bytes make the 20-byte stride that vertices()
    // divides by; the field order must match the buffer layout because the bytes are copied in
    // with memcpy.
    float x, y, u, v;
    uint8_t r, g, b, a;
};

class EngineTest : public tarvo2d::renderer::testing::DeviceTest {
protected:
    // The device must exist before makeTexture initialises native textures. Both atlases are
    // parsed under the name "knight", so a build finds regions from either. The knight atlas gets
    // its texture afterwards through setRenderTexture, while the sword atlas receives swordTexture
    // at parse time.
    void SetUp() override {
        DeviceTest::SetUp();
        factory = QZFactory::getFactory();
        knightTexture = makeTexture(64, 64, 1);
        swordTexture = makeTexture(32, 32, 2);
        ASSERT_NE(factory->parseDragonBonesFile(fixturePath("knight_ske.json"), "knight"), nullptr);
        auto* atlas = static_cast<QZTextureAtlasData*>(factory->parseTextureAtlasFile(fixturePath("knight_tex.json"),
                                                                                      "knight"));
        ASSERT_NE(atlas, nullptr);
        atlas->setRenderTexture(knightTexture);
        const std::string sword = tarvo2d::FileUtils::getInstance()->getStringFromFile(fixturePath("sword_tex.json"));
        ASSERT_NE(factory->parseTextureAtlasData(sword.c_str(), swordTexture, "knight"), nullptr);

        // makeNode records the node in nodes, so TearDown releases it.
        node = makeNode();
        useEffectOf(new Pass("sprite", nullptr));
        drainPool();
    }

    // `baseEffect` becomes an effect of one technique holding `pass` (its
    // reference is taken), `effect` a variant of it; the earlier ones are
    // released.
    void useEffectOf(Pass* pass) {
        // Our reference to pass is dropped once the technique holds it, and the technique's once
        // init has run, leaving the effect as their holder. The variant is released before its
        // base, and both are released before they are replaced.
        auto* technique = new tarvo2d::renderer::Technique("t", {pass});
        pass->release();
        if (effect != nullptr) effect->release();
        if (baseEffect != nullptr) baseEffect->release();
        baseEffect = new Effect();
        baseEffect->init({technique});
        technique->release();
        effect = new EffectVariant(baseEffect);
    }

    // Displays are disposed before release so their armatures detach. update(0) lets disposed
    // armatures return before clear(true), and clearPool after destroyFactory empties pooled
    // engine objects. Effects, nodes and textures go only after the displays and factory, and the
    // manager before the device.
    void TearDown() override {
        for (tarvo2d::Ref* display : displays) {
            if (auto* real = dynamic_cast<QZArmatureDisplay*>(display)) {
                real->dispose();
            } else if (auto* cached = dynamic_cast<QZArmatureCacheDisplay*>(display)) {
                cached->dispose();
            }
            display->release();
        }
        displays.clear();
        ArmatureCacheMgr::destroyInstance();
        drainPool();
        if (QZFactory::isInit()) {
            QZFactory::getFactory()->update(0.0f);  // disposed armatures go back
            QZFactory::getFactory()->clear(true);
        }
        drainPool();
        QZFactory::destroyFactory();
        BaseObject::clearPool();
        drainPool();
        effect->release();
        baseEffect->release();
        for (NodeProxy* n : nodes) n->release();
        nodes.clear();
        knightTexture->release();
        swordTexture->release();
        MiddlewareManager::destroyInstance();
        DeviceTest::TearDown();
    }

    // The middleware texture keeps the native one set on it, so the local reference is dropped;
    // the caller owns the result. The index tells the two atlas textures apart (1 knight, 2
    // sword). The casts to uint16_t wrap sizes above 65535.
    tarvo2d::middleware::Texture2D* makeTexture(int wide, int high, int index) {
        auto* native = new tarvo2d::renderer::Texture2D();
        tarvo2d::renderer::Texture::Options options;
        options.width = static_cast<uint16_t>(wide);
        options.height = static_cast<uint16_t>(high);
        native->init(device, options);
        auto* texture = new tarvo2d::middleware::Texture2D();
        texture->setPixelsWide(wide);
        texture->setPixelsHigh(high);
        texture->setRealTextureIndex(index);
        texture->setNativeTexture(native);
        native->release();
        return texture;
    }

    // Each node gets its own CustomAssembler, which the node keeps once our reference is dropped.
    NodeProxy* makeNode() {
        auto* n = new NodeProxy();
        auto* assembler = new CustomAssembler();
        n->setAssembler(assembler);
        assembler->release();
        nodes.push_back(n);
        return n;
    }

    // A built knight with its node and effect bound; owned by the test.
    QZArmatureDisplay* knight(NodeProxy* at = nullptr, const std::string& name = "knight") {
        // The retain and the entry in displays balance TearDown's dispose and release.
        // factory->add registers the armature, so the manager's update advances it.
        QZArmatureDisplay* display = factory->buildArmatureDisplay(name, "knight");
        EXPECT_NE(display, nullptr);
        // EXPECT_NE lets the test go on after a failed build, so the early return keeps the later
        // calls from dereferencing null.
        if (display == nullptr) return nullptr;
        display->retain();
        displays.push_back(display);
        display->bindNodeProxy(at != nullptr ? at : node);
        display->setEffect(effect);
        factory->add(display->getArmature());
        drainPool();
        return display;
    }

    QZArmatureCacheDisplay* cached(const std::string& armature = "knight", bool share = false,
                                   NodeProxy* at = nullptr) {
        // Made with new, so its own reference is the one TearDown releases; no extra retain.
        auto* display = new QZArmatureCacheDisplay(armature, "knight", "", share);
        displays.push_back(display);
        display->bindNodeProxy(at != nullptr ? at : node);
        display->setEffect(effect);
        return display;
    }

    // One frame of the render flow's middleware steps.
    void frame(float dt = 1.0f / 60.0f) {
        // update must come before render, since render writes into the mesh buffers what update
        // computed.
        MiddlewareManager::getInstance()->update(dt);
        MiddlewareManager::getInstance()->render(dt);
        drainPool();
    }

    MeshBuffer* mesh() { return MiddlewareManager::getInstance()->getMeshBuffer(tarvo2d::middleware::VF_XYUVC); }
    std::vector<Vertex> vertices() {
        MeshBuffer* mb = mesh();
        // Integer division by the 20-byte stride: five quads write 400 bytes, giving 20 vertices.
        std::vector<Vertex> out(mb->getVertexIO().getCurPos() / 20);
        std::memcpy(out.data(), mb->getVertexIO().getBuffer(), out.size() * 20);
        return out;
    }
    std::vector<uint16_t> indices() {
        MeshBuffer* mb = mesh();
        // Two bytes per 16-bit index, so 60 bytes give 30 indices. Only the current buffer is
        // read, so after a rollover this shows the new pair alone.
        std::vector<uint16_t> out(mb->getIndexIO().getCurPos() / 2);
        std::memcpy(out.data(), mb->getIndexIO().getBuffer(), out.size() * 2);
        return out;
    }
    CustomAssembler* assemblerOf(NodeProxy* n) { return static_cast<CustomAssembler*>(n->getAssembler()); }
    EffectVariant* variant(NodeProxy* n, size_t index) {
        return dynamic_cast<EffectVariant*>(assemblerOf(n)->getEffect(index));
    }
    // Returns -1 when there is no variant at index or it has no passes, so a missing segment fails
    // the comparison instead of crashing; only the first pass is read.
    int blendState(NodeProxy* n, size_t index, size_t state) {
        EffectVariant* v = variant(n, index);
        return v != nullptr && !v->getPasses().empty() ? v->getPasses()[0]->getState(state) : -1;
    }

    QZFactory* factory = nullptr;
    tarvo2d::middleware::Texture2D* knightTexture = nullptr;
    tarvo2d::middleware::Texture2D* swordTexture = nullptr;
    NodeProxy* node = nullptr;
    Effect* baseEffect = nullptr;
    EffectVariant* effect = nullptr;
    std::vector<NodeProxy*> nodes;
    // Typed as Ref* so real-time and cached displays share one list; each entry holds one
    // reference that TearDown releases.
    std::vector<tarvo2d::Ref*> displays;
};

}  // namespace dbengine
