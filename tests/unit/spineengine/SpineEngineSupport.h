// Shared set-up of the Spine engine-side tests: the fake GL device, the
// script engine (for the debug array), page textures handed out by a
// texture lookup, the "kite" fixture skeleton loaded through the engine
// glue, a bound node proxy with a custom assembler and an effect, and a
// reader of what one frame wrote into the mesh buffers and the assembler.
#pragma once

#include "unit/gfx/GfxTestUtils.h"

#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/MiddlewareTypes.h"
#include "editor-support/spine/engine/SkeletonDataMgr.h"
#include "editor-support/spine/SkeletonJson.h"
#include "editor-support/spine/engine/Tarvo2dExtension.h"
#include "platform/Log.h"
#include "renderer/core/Effect.h"
#include "renderer/core/Pass.h"
#include "renderer/core/RendererUtils.h"
#include "renderer/core/Technique.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace spinetest {

using namespace tarvo2d;

// Joins the TARVO_TEST_FIXTURES directory with the spine folder, e.g. "kite.atlas" becomes
// "<fixtures>/spine/kite.atlas".
inline std::string kitePath(const std::string& name) { return std::string(TARVO_TEST_FIXTURES) + "/spine/" + name; }

// Page textures by file name ("kite.png" 32×32, "kite2.png" 16×16).
struct PageTextures {
    // A function-local static is built on first use and shared by the static lookup and the
    // fixture. The lookup is a plain function, so it cannot reach fixture members. TearDown
    // releases and clears the map, so no test sees another test's textures.
    static std::map<std::string, middleware::Texture2D*>& map() {
        static std::map<std::string, middleware::Texture2D*> s_map;
        return s_map;
    }
    // Each entry records one call of a texture's parameter callback as {index, minFilter,
    // magFilter, wrapS, wrapT}, in call order, so tests can check what the atlas asked of each
    // page.
    static std::vector<std::vector<int>>& parameters() {
        static std::vector<std::vector<int>> s_parameters;
        return s_parameters;
    }
    // Only the part after the last '/' is looked up, so "some/dir/kite.png" and "kite.png" both
    // find the "kite.png" entry. A name not in the map gives nullptr.
    static middleware::Texture2D* lookup(const char* path) {
        std::string name(path);
        const size_t slash = name.find_last_of('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        auto found = map().find(name);
        return found != map().end() ? found->second : nullptr;
    }
};

// Fixture for each Spine engine test. SetUp builds the textures, node, assembler and effect. The
// test loads or registers the kite, runs frame() and reads back with record(). TearDown releases
// everything and destroys the managers' singletons, so each test starts clean.
class SpineEngineTest : public renderer::testing::DeviceTest {
protected:
    void SetUp() override {
        // The device from DeviceTest::SetUp must exist before makeTexture initialises native
        // textures with it.
        DeviceTest::SetUp();
        engine = se::ScriptEngine::getInstance();
        // The callback ignores its object and reports success; the engine must start for the debug
        // array to exist.
        engine->addRegisterCallback([](se::Object*) { return true; });
        ASSERT_TRUE(engine->start());
        // The real texture indices 1 and 2 match the list that registerKite passes by default.
        makeTexture("kite.png", 32, 32, 1);
        makeTexture("kite2.png", 16, 16, 2);
        node = new renderer::NodeProxy();
        assembler = new renderer::CustomAssembler();
        node->setAssembler(assembler);
        renderer::Pass::Properties properties;
        // The pass declares one 2D texture property named "texture"; record() reads the same
        // property back from each segment's pass.
        properties.emplace(renderer::hashString("texture"),
                           renderer::TechniqueParameter("texture", renderer::TechniqueParameter::TEXTURE_2D));
        auto* pass = new renderer::Pass("spine", properties, {});
        auto* technique = new renderer::Technique("t", {pass});
        pass->release();
        baseEffect = new renderer::Effect();
        baseEffect->init({technique});
        technique->release();
        // The variant wraps baseEffect. TearDown releases the variant first, then the base.
        effect = new renderer::EffectVariant(baseEffect);
    }
    void TearDown() override {
        // Objects handed to own() are released newest first.
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
        owned.clear();
        deleteKite();
        spine::SkeletonDataMgr::destroyInstance();
        effect->release();
        baseEffect->release();
        assembler->release();
        node->release();
        // Only the middleware page textures are released here. The parameter log and the lookup
        // callback are cleared too, so no later atlas load reaches the emptied map.
        for (auto& entry : PageTextures::map()) entry.second->release();
        PageTextures::map().clear();
        PageTextures::parameters().clear();
        spine::setTextureLookupCallback(nullptr);
        middleware::MiddlewareManager::destroyInstance();
        engine->cleanup();
        DeviceTest::TearDown();
    }
    template <typename T>
    T* own(T* object) {
        // Returns its argument unchanged so a call can wrap a new object inline, e.g. own(new
        // X()).
        owned.push_back(object);
        return object;
    }
    // Each page reports its pixel size and a real index. Its parameter callback appends to
    // PageTextures::parameters(), so a test can see the filter and wrap values applied to it.
    void makeTexture(const std::string& name, int width, int height, int index) {
        auto* native = keep(new renderer::Texture2D());
        renderer::Texture::Options options;
        options.width = width;
        options.height = height;
        native->init(device, options);
        auto* texture = new middleware::Texture2D();
        texture->setNativeTexture(native);
        texture->setPixelsWide(width);
        texture->setPixelsHigh(height);
        texture->setRealTextureIndex(index);
        texture->setTexParamCallback([](int i, int minFilter, int magFilter, int wrapS, int wrapT) {
            PageTextures::parameters().push_back({i, minFilter, magFilter, wrapS, wrapT});
        });
        PageTextures::map()[name] = texture;
    }
    // Loads the kite skeleton through the engine glue (textures on unless `withTextures` is false).
    spine::SkeletonData* loadKite(bool withTextures = true) {
        // Any kite loaded earlier is freed first, so loading twice leaks nothing.
        deleteKite();
        // The lookup is installed only for the Atlas constructor and removed right after. With
        // withTextures false the atlas is read with no lookup set.
        spine::setTextureLookupCallback(withTextures ? &PageTextures::lookup : nullptr);
        atlas = new spine::Atlas(kitePath("kite.atlas").c_str(), &textureLoader);
        spine::setTextureLookupCallback(nullptr);
        loader = new spine::Tarvo2dAtlasAttachmentLoader(atlas);
        spine::SkeletonJson json(loader);
        data = json.readSkeletonDataFile(kitePath("kite.json").c_str());
        // A parse failure is a non-fatal test failure carrying the JSON reader's error text; the
        // null data is still returned.
        EXPECT_NE(data, nullptr) << json.getError().buffer();
        return data;
    }
    // Registers a freshly loaded kite under `uuid`; the registry owns it.
    void registerKite(const std::string& uuid, std::vector<int> textures = {1, 2}) {
        loadKite();
        // The registry now holds data, atlas and loader. The members are nulled so that deleteKite
        // in TearDown does not free them a second time.
        spine::SkeletonDataMgr::getInstance()->registerSkeletonData(uuid, data, atlas, loader, textures);
        data = nullptr;
        atlas = nullptr;
        loader = nullptr;
    }
    void deleteKite() {
        delete data;
        data = nullptr;
        delete loader;
        loader = nullptr;
        delete atlas;
        atlas = nullptr;
    }
    // One frame is an update and then a render on the middleware manager with the same dt, by
    // default 1/60 s.
    void frame(float dt = 1.0f / 60) {
        middleware::MiddlewareManager::getInstance()->update(dt);
        middleware::MiddlewareManager::getInstance()->render(dt);
    }
    // Tinted output goes to the VF_XYUVCC buffer (light and dark colour), untinted output to
    // VF_XYUVC (light only).
    middleware::MeshBuffer* mesh(bool tint) {
        return middleware::MiddlewareManager::getInstance()->getMeshBuffer(tint ? middleware::VF_XYUVCC
                                                                                 : middleware::VF_XYUVC);
    }

    // One vertex as written into a mesh buffer.
    struct Vertex {
        // Four floats and two 4-byte colours make 24 bytes, the tinted stride. An untinted vertex
        // is 20 bytes and stops after light, so its dark stays zero.
        float x, y, u, v;
        uint8_t light[4];
        uint8_t dark[4];
    };
    struct Segment {
        // The start and count are taken from the segment's input assembler.
        int start = 0, count = 0;
        int blendSource = 0, blendDestination = 0;
        // Filled from the EffectVariant's hash; stays 0 when the segment's effect is not an
        // EffectVariant.
        double hash = 0;
        const void* texture = nullptr;
    };
    // What the last frame wrote: vertices, indices, and per segment its
    // range, blend factors, key and texture.
    struct Recorded {
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        std::vector<Segment> segments;
        bool useModel = false;
    };
    // The vertex count is the bytes written divided by the stride. For example, 480 tinted bytes
    // at 24 bytes each give 20 vertices. Each copy fills a zeroed Vertex, so untinted records keep
    // dark at 0.
    Recorded record(bool tint) {
        Recorded out;
        middleware::MeshBuffer* mb = mesh(tint);
        const uint32_t stride = tint ? 24 : 20;
        const uint32_t count = mb->getVertexIO().length() / stride;
        for (uint32_t i = 0; i < count; ++i) {
            Vertex v{};
            memcpy(&v, mb->getVertexIO().getBuffer() + i * stride, stride);
            out.vertices.push_back(v);
        }
        // Indices are 16-bit, so the index count is the byte length over 2. The copy is skipped
        // when nothing was written.
        const uint32_t indexCount = mb->getIndexIO().length() / 2;
        out.indices.resize(indexCount);
        if (indexCount > 0) memcpy(out.indices.data(), mb->getIndexIO().getBuffer(), indexCount * 2);
        for (size_t i = 0; i < assembler->getIACount(); ++i) {
            Segment s;
            renderer::InputAssembler* ia = assembler->getIA(i);
            s.start = ia->getStart();
            s.count = ia->getCount();
            auto* variant = dynamic_cast<renderer::EffectVariant*>(assembler->getEffect(i));
            if (variant != nullptr) {
                s.hash = variant->getHash();
                // Only the first pass is read, for blend factors and texture. A segment whose
                // effect is not an EffectVariant keeps all of these at their zero defaults.
                renderer::Pass* pass = variant->getPasses().at(0);
                s.blendSource = pass->getState(renderer::Pass::BLEND_SRC);
                s.blendDestination = pass->getState(renderer::Pass::BLEND_DST);
                const renderer::TechniqueParameter* texture = pass->getProperty("texture");
                s.texture = texture != nullptr ? texture->getValue() : nullptr;
            }
            out.segments.push_back(s);
        }
        out.useModel = assembler->getUseModel();
        return out;
    }

    se::ScriptEngine* engine = nullptr;
    renderer::NodeProxy* node = nullptr;
    renderer::CustomAssembler* assembler = nullptr;
    renderer::Effect* baseEffect = nullptr;
    renderer::EffectVariant* effect = nullptr;
    // Passed to every Atlas that loadKite builds.
    spine::Tarvo2dTextureLoader textureLoader;
    // These three hold an unregistered kite. The fixture owns them until registerKite hands them
    // over or deleteKite frees them.
    spine::Atlas* atlas = nullptr;
    spine::Tarvo2dAtlasAttachmentLoader* loader = nullptr;
    spine::SkeletonData* data = nullptr;
    // Filled by own() and released in reverse order in TearDown.
    std::vector<Ref*> owned;
};

}  // namespace spinetest
