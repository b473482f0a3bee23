// Engine glue: page textures and their parameters, render data of region
// and mesh attachments, file reads through FileUtils, and the free
// notification (on the installing thread only).
#include "SpineEngineSupport.h"

#include "base/Scheduler.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/engine/SkeletonRenderer.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_spine_auto.h"
#include "support/EngineSupport.h"

#include <thread>

namespace spinetest {
namespace {

TEST(SpineGlueTable, PageFiltersAndWrapsMapToGL) {
    const struct {
        int filter;
        int gl;
    } filters[] = {{spine::TextureFilter_Nearest, 0x2600},
                   {spine::TextureFilter_Linear, 0x2601},
                   {spine::TextureFilter_MipMap, 0x2703},
                   {spine::TextureFilter_MipMapNearestNearest, 0x2700},
                   {spine::TextureFilter_MipMapLinearNearest, 0x2701},
                   {spine::TextureFilter_MipMapNearestLinear, 0x2702},
                   {spine::TextureFilter_MipMapLinearLinear, 0x2703},
                   {spine::TextureFilter_Unknown, 0x2601},
                   {99, 0x2601}};
    for (const auto& c : filters) EXPECT_EQ(spine::filterToGL(c.filter), c.gl) << c.filter;
    EXPECT_EQ(spine::wrapToGL(spine::TextureWrap_ClampToEdge), 0x812F);
    EXPECT_EQ(spine::wrapToGL(spine::TextureWrap_Repeat), 0x2901);
    EXPECT_EQ(spine::wrapToGL(spine::TextureWrap_MirroredRepeat), 0x2901);
}

TEST_F(SpineEngineTest, PagesTakeTheirTexturesSizesAndParameters) {
    middleware::Texture2D* kite = PageTextures::map()["kite.png"];
    middleware::Texture2D* kite2 = PageTextures::map()["kite2.png"];
    // A page atlas text that says another size: the texture's own size wins.
    kite2->setPixelsWide(64);
    ASSERT_NE(loadKite(), nullptr);
    ASSERT_EQ(atlas->getPages().size(), 2u);
    EXPECT_EQ(atlas->getPages()[0]->getRendererObject(), kite);
    EXPECT_EQ(atlas->getPages()[1]->getRendererObject(), kite2);
    EXPECT_EQ(atlas->getPages()[1]->width, 64);
    EXPECT_EQ(atlas->getPages()[1]->height, 16);
    // Held by the test, the page and each attachment's render data (4 on kite.png, 1 on kite2.png).
    EXPECT_EQ(kite->getReferenceCount(), 1 + 1 + 4);
    EXPECT_EQ(kite2->getReferenceCount(), 1 + 1 + 1);
    // "none" clamps both ways; "x" repeats s only; MipMap = linear-mipmap-linear.
    ASSERT_EQ(PageTextures::parameters().size(), 2u);
    EXPECT_EQ(PageTextures::parameters()[0], (std::vector<int>{1, 0x2600, 0x2600, 0x812F, 0x812F}));
    EXPECT_EQ(PageTextures::parameters()[1], (std::vector<int>{2, 0x2703, 0x2601, 0x2901, 0x812F}));
    deleteKite();
    EXPECT_EQ(kite->getReferenceCount(), 1);
    EXPECT_EQ(kite2->getReferenceCount(), 1);
}

TEST_F(SpineEngineTest, RegionAndMeshRenderData) {
    ASSERT_NE(loadKite(), nullptr);
    spine::Skeleton skeleton(data);
    skeleton.setToSetupPose();
    auto* back = static_cast<spine::RegionAttachment*>(skeleton.findSlot("back")->getAttachment());
    ASSERT_TRUE(spine::isAttachmentVertices(back->getRendererObject()));
    auto* quad = static_cast<spine::AttachmentVertices*>(back->getRendererObject());
    EXPECT_EQ(quad->_texture, PageTextures::map()["kite.png"]);
    ASSERT_EQ(quad->_triangles->vertCount, 4);
    ASSERT_EQ(quad->_triangles->indexCount, 6);
    EXPECT_EQ(std::vector<unsigned short>(quad->_triangles->indices.get(), quad->_triangles->indices + 6),
              (std::vector<unsigned short>{0, 1, 2, 2, 3, 0}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad->_triangles->verts[i].u, back->getUVs()[i * 2]) << i;
        EXPECT_EQ(quad->_triangles->verts[i].v, back->getUVs()[i * 2 + 1]) << i;
        EXPECT_EQ(quad->uvs()[i * 2], back->getUVs()[i * 2]) << i;
        EXPECT_EQ(quad->uvs()[i * 2 + 1], back->getUVs()[i * 2 + 1]) << i;
    }

    auto* body = static_cast<spine::MeshAttachment*>(skeleton.findSlot("body")->getAttachment());
    ASSERT_EQ(body->getWorldVerticesLength(), 8u);
    auto* mesh = static_cast<spine::AttachmentVertices*>(body->getRendererObject());
    ASSERT_EQ(mesh->_triangles->vertCount, 4);
    EXPECT_EQ(mesh->_triangles->indices, body->getTriangles().buffer()) << "the mesh's own list, not a copy";
    EXPECT_EQ(mesh->_triangles->indexCount, 6);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mesh->_triangles->verts[i].u, body->getUVs()[i * 2]) << i;
        EXPECT_EQ(mesh->_triangles->verts[i].v, body->getUVs()[i * 2 + 1]) << i;
        EXPECT_EQ(mesh->uvs()[i * 2], body->getUVs()[i * 2]) << i;
        EXPECT_EQ(mesh->uvs()[i * 2 + 1], body->getUVs()[i * 2 + 1]) << i;
    }
    // The clipping attachment gets no render data.
    EXPECT_FALSE(spine::isAttachmentVertices(skeleton.findSlot("clip")->getAttachment()));
}

TEST_F(SpineEngineTest, ConfiguringTwiceOrABadTriangleListIsHarmless) {
    ASSERT_NE(loadKite(), nullptr);
    spine::Skin skin("s");
    spine::MeshAttachment* mesh = loader->newMeshAttachment(skin, "m", "body");
    ASSERT_NE(mesh, nullptr);
    mesh->setWorldVerticesLength(6);
    mesh->getUVs().setSize(6, 0);
    mesh->getTriangles().add(0);
    mesh->getTriangles().add(1);
    mesh->getTriangles().add(7);  // names a vertex the mesh does not have
    loader->configureAttachment(mesh);
    ASSERT_TRUE(spine::isAttachmentVertices(mesh->getRendererObject()));
    auto* vertices = static_cast<spine::AttachmentVertices*>(mesh->getRendererObject());
    EXPECT_EQ(vertices->_triangles->vertCount, 3);
    EXPECT_EQ(vertices->_triangles->indexCount, 0) << "a mesh whose triangles leave it draws nothing";
    // A second configuration finds no atlas region behind the render data and keeps it.
    loader->configureAttachment(mesh);
    EXPECT_EQ(mesh->getRendererObject(), vertices);
    delete mesh;
    EXPECT_FALSE(spine::isAttachmentVertices(vertices));
}

TEST_F(SpineEngineTest, WithoutLookupPagesAndRenderDataHaveNoTexture) {
    ASSERT_NE(loadKite(false), nullptr);
    EXPECT_EQ(atlas->getPages()[0]->getRendererObject(), nullptr);
    EXPECT_EQ(atlas->getPages()[0]->width, 32) << "the size stays as parsed";
    spine::Skeleton skeleton(data);
    skeleton.setToSetupPose();
    auto* back = static_cast<spine::RegionAttachment*>(skeleton.findSlot("back")->getAttachment());
    ASSERT_TRUE(spine::isAttachmentVertices(back->getRendererObject()));
    auto* render = static_cast<spine::AttachmentVertices*>(back->getRendererObject());
    EXPECT_EQ(render->_texture, nullptr);
}

TEST_F(SpineEngineTest, FilesAreReadThroughFileUtils) {
    spine::Tarvo2dExtension extension;
    int length = -1;
    char* bytes = extension.readWholeFile(kitePath("kite.atlas").c_str(), &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_GT(length, 100);
    EXPECT_EQ(std::string(bytes + 1, 8), "kite.png");
    extension.freeMemory(bytes, __FILE__, __LINE__);
    length = 7;
    EXPECT_EQ(extension.readWholeFile(kitePath("missing.atlas").c_str(), &length), nullptr);
    EXPECT_EQ(length, 0);
}

// A skeleton or atlas file name holding a NUL names no file: the runtime
// takes file names as C strings, which would cut the name at the NUL and
// load the file named by its part before it. Such a name loads as a missing
// file does: no skeleton, or an atlas without pages.
TEST_F(SpineEngineTest, FileNamesHoldingANulLoadNothing) {
    using namespace std::string_literals;
    const std::string json = kitePath("kite.json");
    const std::string atlasFile = kitePath("kite.atlas");
    spine::Atlas kiteAtlas(atlasFile.c_str(), &textureLoader);
    const struct {
        const char* what;
        std::string json;
        std::string atlas;  // empty: the atlas object above
        bool skeleton;      // whether a skeleton loads
        size_t pages;       // atlas pages loaded from the atlas file
    } cases[] = {
        {"both named plainly", json, atlasFile, true, 2},
        {"with the atlas object", json, "", true, 0},
        {"skeleton name, NUL inside", json + "\0x"s, atlasFile, false, 2},
        {"skeleton name, NUL at the end", json + "\0"s, atlasFile, false, 2},
        {"skeleton name with the atlas object", json + "\0.bak"s, "", false, 0},
        {"atlas name, NUL inside", json, atlasFile + "\0x"s, true, 0},
        {"atlas name, NUL at the end", json, atlasFile + "\0"s, true, 0},
        {"atlas file missing (the same answer)", json, kitePath("missing.atlas"), true, 0},
    };
    for (const auto& c : cases) {
        PageTextures::parameters().clear();
        spine::setTextureLookupCallback(&PageTextures::lookup);
        auto* renderer = new spine::SkeletonRenderer();
        const bool loaded = c.atlas.empty() ? renderer->initWithJsonFile(c.json, &kiteAtlas)
                                            : renderer->initWithJsonFile(c.json, c.atlas);
        spine::setTextureLookupCallback(nullptr);
        EXPECT_EQ(loaded, c.skeleton) << c.what;
        EXPECT_EQ(renderer->getSkeleton() != nullptr, c.skeleton) << c.what;
        EXPECT_EQ(PageTextures::parameters().size(), c.pages) << c.what;
        renderer->release();  // before the atlas object it may use goes
    }
}

TEST(SpineEngineExtension, InstalledWhenTheEngineStartsTheSpineModule) {
    spine::SpineExtension::setInstance(nullptr);
    spine::SpineExtension* own = spine::SpineExtension::getInstance();
    EXPECT_EQ(dynamic_cast<spine::Tarvo2dExtension*>(own), nullptr)
        << "without the engine the runtime serves through its own extension";
    EXPECT_NE(dynamic_cast<spine::DefaultSpineExtension*>(own), nullptr);
    void* before = spine::SpineExtension::alloc<char>(16, __FILE__, __LINE__);

    ASSERT_TRUE(enginetest::start({js_register_tarvo2dx_spine_all}));
    spine::SpineExtension* engineExtension = spine::SpineExtension::getInstance();
    EXPECT_NE(dynamic_cast<spine::Tarvo2dExtension*>(engineExtension), nullptr)
        << "the runtime serves through the engine extension once the engine has started";
    // A block from before the switch is freed through the engine extension.
    spine::SpineExtension::free(before, __FILE__, __LINE__);
    se::ScriptEngine::getInstance()->cleanup();

    // A second start keeps the one engine extension.
    ASSERT_TRUE(enginetest::start({js_register_tarvo2dx_spine_all}));
    EXPECT_EQ(spine::SpineExtension::getInstance(), engineExtension);
    se::ScriptEngine::getInstance()->cleanup();
}

std::vector<void*> s_freed;
std::vector<std::thread::id> s_freedOn;
void recordFree(void* address) {
    s_freed.push_back(address);
    s_freedOn.push_back(std::this_thread::get_id());
}

TEST(SpineFreeNotification, AnnouncedOnceBeforeTheBlockGoesAndOnlyOnTheInstallingThread) {
    s_freed.clear();
    s_freedOn.clear();
    spine::Tarvo2dExtension extension;
    auto scheduler = std::make_shared<Scheduler>();
    spine::setFreeSchedulerSource([scheduler] { return scheduler; });
    spine::setObjectFreeCallback(&recordFree);
    void* block = extension.allocate(32, __FILE__, __LINE__);
    extension.freeMemory(block, __FILE__, __LINE__);
    ASSERT_EQ(s_freed.size(), 1u);
    EXPECT_EQ(s_freed[0], block);

    // A free on a worker: nothing runs there; the main thread announces and frees it.
    void* workerBlock = extension.allocate(64, __FILE__, __LINE__);
    std::thread worker([&] { extension.freeMemory(workerBlock, __FILE__, __LINE__); });
    worker.join();
    EXPECT_EQ(s_freed.size(), 1u) << "no notification on the worker";
    scheduler->update(0.016f);
    ASSERT_EQ(s_freed.size(), 2u);
    EXPECT_EQ(s_freed[1], workerBlock);
    EXPECT_EQ(s_freedOn[1], std::this_thread::get_id());

    spine::setObjectFreeCallback(nullptr);
    spine::setFreeSchedulerSource(nullptr);
    void* quiet = extension.allocate(8, __FILE__, __LINE__);
    extension.freeMemory(quiet, __FILE__, __LINE__);
    EXPECT_EQ(s_freed.size(), 2u);
}

}  // namespace
}  // namespace spinetest
