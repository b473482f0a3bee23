// A started script engine, a node pool and a render flow, and units of node
// arrays made by script (`new Float32Array(...)`), as the game's scripts
// hand them over. SpriteSceneTest adds the graphics device, a scene the flow
// draws and the sprite vertex format.
#pragma once

#include "platform/Log.h"
#include "base/Ref.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GLStateCache.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "support/SpriteDrawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {
namespace testing {

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = se::ScriptEngine::getInstance();
        engine->addRegisterCallback([](se::Object*) { return true; });
        ASSERT_TRUE(engine->start());
        pool = new NodeMemPool();
        flow = new RenderFlow(nullptr, nullptr, nullptr);
        eval(R"(
            var units = [];
            function makeUnit(n) {
                var u = {
                    dirty: new Uint32Array(n), trs: new Float32Array(n * 10),
                    local: new Float32Array(n * 16), world: new Float32Array(n * 16),
                    parent: new Int32Array(n * 2), zOrder: new Int32Array(n),
                    cullingMask: new Int32Array(n), opacity: new Uint8Array(n),
                    is3D: new Uint8Array(n), node: new Float64Array(n), skew: new Float32Array(n * 2),
                    data: new Uint16Array(2), sign: new Uint16Array(n * 2)
                };
                for (var i = 0; i < n; ++i) {
                    u.trs.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
                    u.opacity[i] = 255;
                    u.dirty[i] = 0x4 | 0x20 | 0x80;
                    u.sign[i * 2 + 1] = 1;
                }
                u.data[1] = n;
                units.push(u);
                return units.length - 1;
            })");
    }
    void TearDown() override {
        for (NodeProxy* proxy : proxies) proxy->release();
        proxies.clear();
        delete flow;
        pool->release();
        engine->cleanup();
    }

    se::Value eval(const std::string& code) {
        se::Value result;
        engine->evalString(code.c_str(), static_cast<ssize_t>(code.size()), &result, "scene.js");
        return result;
    }

    // The array with one reference owned by the caller (decRef when done).
    se::Object* unitArray(uint32_t unit, const char* name) {
        se::Value v = eval("units[" + std::to_string(unit) + "]." + name);
        if (!v.isObject()) return nullptr;
        se::Object* object = v.toObject();
        object->incRef();
        return object;
    }

    // Hands unit `unit` (already made by script) to the pool.
    void sendUnit(uint32_t unit, uint32_t poolId) {
        static const char* const names[NODE_SLOT_COUNT] = {"dirty", "trs",    "local",   "world",
                                                           "parent", "zOrder", "cullingMask", "opacity",
                                                           "is3D",  "node",   "skew"};
        se::Object* arrays[NODE_SLOT_COUNT];
        for (size_t i = 0; i < NODE_SLOT_COUNT; ++i) arrays[i] = unitArray(unit, names[i]);
        pool->updateNodeData(poolId, arrays);
        se::Object* data = unitArray(unit, "data");
        se::Object* sign = unitArray(unit, "sign");
        pool->updateCommonData(poolId, data, sign);
        for (se::Object* array : arrays) if (array != nullptr) array->decRef();
        if (data != nullptr) data->decRef();
        if (sign != nullptr) sign->decRef();
    }

    uint32_t makeUnit(uint32_t nodes) {
        const uint32_t id = static_cast<uint32_t>(eval("makeUnit(" + std::to_string(nodes) + ")").toNumber());
        sendUnit(id, id);
        return id;
    }

    NodeProxy* proxy(uint32_t unit, uint32_t index, const std::string& name = "") {
        proxies.push_back(new NodeProxy(unit, index, name.empty() ? std::to_string(index) : name,
                                        name.empty() ? std::to_string(index) : name));
        return proxies.back();
    }

    // Script writes the parent pair; native follows it.
    void setParent(NodeProxy* node, int32_t unit, int32_t index) {
        eval("units[" + std::to_string(node->getUnitID()) + "].parent.set([" + std::to_string(unit) + "," +
             std::to_string(index) + "], " + std::to_string(node->getIndex() * 2) + ")");
        node->notifyUpdateParent();
    }

    void setTrs(NodeProxy* node, std::vector<float> trs) {
        memcpy(const_cast<float*>(node->trsPtr()), trs.data(), 40);
        node->addDirtyFlag(NODE_LOCAL_TRANSFORM);
    }

    se::ScriptEngine* engine = nullptr;
    NodeMemPool* pool = nullptr;
    RenderFlow* flow = nullptr;
    std::vector<NodeProxy*> proxies;
};

// SceneTest drawing on the device: the render flow draws `scene`; `owned`
// objects are released first at the end, the effects (releaseEffects) after
// the flow, the scene and the format, and before the device goes.
class SpriteSceneTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        GLStateCache::invalidate();
        delete flow;
        scenefixture::openSpriteDrawing(scene, flow, format);
    }
    void TearDown() override {
        for (Ref* r : owned) r->release();
        owned.clear();
        for (NodeProxy* p : proxies) p->release();
        proxies.clear();
        scenefixture::closeSpriteDrawing(scene, flow, format);
        releaseEffects();
        DeviceGraphics::destroy();
        GLStateCache::invalidate();
        SceneTest::TearDown();
    }
    virtual void releaseEffects() {}
    // The script's `quads` and quad(x, y): a 10 x 10 quad at x, y (four
    // 20-byte vertices of position, uv and colour 0xffc86432, and its six
    // indices) as {v, i}, also kept in `quads`.
    void defineQuads() {
        eval(R"(
            var quads = [];
            function quad(x, y) {
                var v = new Float32Array(20), c = new Uint32Array(v.buffer);
                var pos = [[x, y], [x + 10, y], [x, y + 10], [x + 10, y + 10]];
                for (var i = 0; i < 4; ++i) {
                    v[i * 5] = pos[i][0]; v[i * 5 + 1] = pos[i][1];
                    v[i * 5 + 2] = i / 4; v[i * 5 + 3] = 1 - i / 4; c[i * 5 + 4] = 0xffc86432;
                }
                var q = {v: v, i: new Uint16Array([0, 1, 2, 1, 3, 2])};
                quads.push(q);
                return q;
            })");
    }

    Scene* scene = nullptr;
    VertexFormat* format = nullptr;
    std::vector<Ref*> owned;
};

}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
