// Forward renderer, cameras, lights and scene on the GL call recorder.
#include "RendererFixture.h"

#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/Texture2D.h"

#include <cmath>
#include <cstring>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using namespace tarvo2d::renderer::testing;

namespace {

class ForwardTest : public RendererTest {
protected:
    // The base fixture runs first so that device and rec exist before the renderer is initialised;
    // the 64 x 32 view size is the full-rect viewport that later tests expect as Viewport(0, 0,
    // 64, 32).
    void SetUp() override {
        RendererTest::SetUp();
        renderer = keep(new ForwardRenderer());
        std::vector<ProgramLib::Template> list = templates();
        renderer->init(device, list, nullptr, 0, 0);
        renderer->setViewSize(64, 32);
    }
    // Every camera sits at (0, 0, 10) looking at the origin, with the "opaque" stage unless a test
    // passes others; only items whose stage the camera lists are drawn by it.
    Camera* camera(int priority, std::vector<std::string> stages = {"opaque"}) {
        Camera* c = keep(new Camera());
        c->setNode(node(0, 0, 10));
        c->setPriority(priority);
        c->setStages(stages);
        return c;
    }
    // Lights sit at (0, 0, 5); the resolution becomes the square shadow viewport, so a HARD light
    // of resolution 8 renders into Viewport(0, 0, 8, 8).
    Light* light(int type = Light::DIRECTIONAL, int shadow = Light::NONE, int resolution = 64) {
        Light* l = keep(new Light());
        l->setNode(node(0, 0, 5));
        l->setType(type);
        l->setShadowType(shadow);
        l->setShadowResolution(resolution);
        return l;
    }
    // Returns -1 when the define is absent, which lets a test tell a define removed with its light
    // from one whose value is 0.
    int define(const std::string& name) const {
        const auto found = renderer->getDefines().find(name);
        return found == renderer->getDefines().end() ? -1 : found->second.asInt();
    }
    ForwardRenderer* renderer = nullptr;
};

}  // namespace

TEST_F(ForwardTest, CamerasRenderByPriorityAndRectsFollowTheTarget) {
    Scene scene;
    Camera* late = camera(1);
    // The rect is given as fractions of the target: on the 64 x 32 view, x = 0.5 * 64 = 32, width
    // = 0.5 * 64 = 32 and height = 1 * 32 = 32, which gives Viewport(32, 0, 32, 32).
    late->setRect(0.5f, 0, 0.5f, 1);
    Camera* early = camera(0);
    scene.addCamera(late);
    scene.addCamera(early);
    rec.clear();
    renderer->render(&scene, 0.016f);
    const std::vector<std::string> viewports = rec.callsStartingWith("Viewport");
    ASSERT_EQ(viewports.size(), 2u);
    // The priority 0 camera is drawn first even though it was added second, and getCamera(0) then
    // returns it, so the scene's own list ends up in priority order.
    EXPECT_EQ(viewports[0], C("Viewport", 0, 0, 64, 32));
    EXPECT_EQ(viewports[1], C("Viewport", 32, 0, 32, 32));
    EXPECT_EQ(scene.getCamera(0), early);
    // Time: total, delta, frame count.
    renderer->render(&scene, 0.5f);
    // Total time adds up the deltas, 0.016 + 0.5 = 0.516; the frame count is 2 after two render
    // calls.
    EXPECT_FLOAT_EQ(renderer->getTime()[0], 0.516f);
    EXPECT_FLOAT_EQ(renderer->getTime()[1], 0.5f);
    EXPECT_FLOAT_EQ(renderer->getTime()[2], 2.0f);

    // A frame buffer of 256 x 128 gives the view its size.
    FrameBuffer* target = keep(new FrameBuffer());
    target->init(device, 256, 128);
    late->setFrameBuffer(target);
    View view;
    // With a frame buffer set, the 64 x 32 passed in is ignored: x = 0.5 * 256 = 128, width = 128
    // and height = 1 * 128 = 128.
    late->extractView(view, 64, 32);
    EXPECT_EQ(view.rect[0], 128);
    EXPECT_EQ(view.rect[1], 0);
    EXPECT_EQ(view.rect[2], 128);
    EXPECT_EQ(view.rect[3], 128);
    EXPECT_EQ(view.frameBuffer, target);
}

TEST_F(ForwardTest, SceneGettersAndRemovals) {
    Scene scene;
    Camera* c = camera(0);
    Camera* stranger = camera(0);
    scene.addCamera(c);
    // Removing a camera that was never added leaves the count at 1, and indices past the end
    // return nullptr rather than failing.
    scene.removeCamera(stranger);
    EXPECT_EQ(scene.getCameraCount(), 1u);
    EXPECT_EQ(scene.getCamera(1), nullptr);
    EXPECT_EQ(scene.getLight(0), nullptr);
    EXPECT_EQ(scene.getModel(0), nullptr);
    const int before = c->getReferenceCount();
    // addCamera holds one reference to the camera, and removeCamera gives it back.
    scene.removeCamera(c);
    EXPECT_EQ(c->getReferenceCount(), before - 1);
    Model* m = model(nullptr);
    scene.addModel(m);
    scene.reset();
    // reset leaves each model's culling mask at -1.
    EXPECT_EQ(m->getCullingMask(), -1);
    scene.removeModel(m);
    EXPECT_EQ(scene.getModelCount(), 0u);
}

TEST_F(ForwardTest, ShadowLightsComeFirstLatestFirstAndEachRendersAView) {
    Scene scene;
    Light* a = light(Light::DIRECTIONAL, Light::HARD, 8);
    Light* b = light(Light::SPOT, Light::HARD, 16);
    Light* plain = light(Light::POINT);
    Light* c = light(Light::DIRECTIONAL, Light::HARD, 32);
    for (Light* l : {a, b, plain, c}) scene.addLight(l);
    scene.addCamera(camera(0));
    rec.clear();
    // Lights c, b and a cast HARD shadows and plain has none; the asserts below fix the order of
    // the shadow list, of the light list and of the shadow views.
    renderer->render(&scene, 0);
    const RefVector<Light*>& shadows = renderer->getShadowLights();
    ASSERT_EQ(shadows.size(), 2u);
    EXPECT_EQ(shadows[0], b);
    EXPECT_EQ(shadows[1], a);
    const RefVector<Light*>& lights = renderer->getLights();
    ASSERT_EQ(lights.size(), 4u);
    // The light list holds c, b, a and then plain, so shadow-casting lights come before the rest,
    // latest added first.
    EXPECT_EQ(lights[0], c);
    EXPECT_EQ(lights[1], b);
    EXPECT_EQ(lights[2], a);
    EXPECT_EQ(lights[3], plain);
    // Three shadow views (their resolutions), then the camera.
    const std::vector<std::string> viewports = rec.callsStartingWith("Viewport");
    ASSERT_EQ(viewports.size(), 4u);
    // The shadow views come in the order the lights were added (8, 16 and then 32), and the
    // camera's 64 x 32 view comes last.
    EXPECT_EQ(viewports[0], C("Viewport", 0, 0, 8, 8));
    EXPECT_EQ(viewports[1], C("Viewport", 0, 0, 16, 16));
    EXPECT_EQ(viewports[2], C("Viewport", 0, 0, 32, 32));
    EXPECT_EQ(viewports[3], C("Viewport", 0, 0, 64, 32));
    EXPECT_EQ(define("QZ_NUM_LIGHTS"), 4);
    EXPECT_EQ(define("QZ_NUM_SHADOW_LIGHTS"), 2);
    EXPECT_EQ(define("QZ_LIGHT_0_TYPE"), Light::DIRECTIONAL);
    EXPECT_EQ(define("QZ_LIGHT_1_TYPE"), Light::SPOT);
    // The light at index 3 is plain, so its shadow define is NONE.
    EXPECT_EQ(define("QZ_SHADOW_3_TYPE"), Light::NONE);
    // The trailing "4" and "2" match QZ_NUM_LIGHTS and QZ_NUM_SHADOW_LIGHTS, and each light in
    // list order contributes one two-character group before them.
    EXPECT_EQ(renderer->getDefinesKey(), hashString("02" "22" "02" "10" "4" "2"));
}

TEST_F(ForwardTest, SixLightsReachTheShadersAsFour) {
    // Makes the recorded program report qz_lightColor as a vec4 array of 4 elements, so the device
    // has a uniform of that name for the renderer to fill.
    rec.uniforms.push_back({"qz_lightColor[0]", 4, GL_FLOAT_VEC4, 10});
    Scene scene;
    for (int i = 0; i < 6; ++i) {
        Light* l = light(Light::POINT);
        l->setColor(1, 0.5f, 0.25f);
        l->setIntensity(2);
        scene.addLight(l);
    }
    scene.addCamera(camera(0));
    scene.addModel(model(effect({{"sprite", "opaque"}})));
    renderer->render(&scene, 0);
    EXPECT_EQ(define("QZ_NUM_LIGHTS"), 4);
    const DeviceGraphics::Uniform* colors = device->getUniform(hashName("qz_lightColor"));
    ASSERT_NE(colors, nullptr);
    // Four lights of vec4 give 16 floats of 4 bytes, 64 bytes, so lights five and six never reach
    // the uniform.
    ASSERT_EQ(colors->bytes, 16 * 4);
    const float* v = static_cast<const float*>(colors->value);
    // Floats 12 to 15 belong to the fourth light: colour (1, 0.5, 0.25) times intensity 2 gives
    // (2, 1, 0.5).
    EXPECT_FLOAT_EQ(v[12], 2.0f);
    EXPECT_FLOAT_EQ(v[13], 1.0f);
    EXPECT_FLOAT_EQ(v[14], 0.5f);
    EXPECT_FLOAT_EQ(v[15], 0.0f);  // not a spot light
}

TEST_F(ForwardTest, DefinesFollowTheLightSetDownToNone) {
    Scene scene;
    scene.addCamera(camera(0));
    Light* l = light(Light::SPOT);
    scene.addLight(l);
    scene.addLight(light(Light::POINT));
    renderer->render(&scene, 0);
    EXPECT_EQ(define("QZ_NUM_LIGHTS"), 2);
    EXPECT_EQ(define("QZ_LIGHT_1_TYPE"), Light::POINT);
    const uint32_t twoLights = renderer->getDefinesKey();
    scene.removeLight(l);
    // After l is removed, the POINT light is the only one left, at index 0.
    scene.removeLight(scene.getLight(0));
    renderer->render(&scene, 0);
    EXPECT_EQ(define("QZ_NUM_LIGHTS"), 0);
    // The per-light defines from the previous frame are removed, not left stale, and with no
    // lights the key falls back to the hash of "00".
    EXPECT_EQ(define("QZ_LIGHT_0_TYPE"), -1);
    EXPECT_EQ(define("QZ_LIGHT_1_TYPE"), -1);
    EXPECT_NE(renderer->getDefinesKey(), twoLights);
    EXPECT_EQ(renderer->getDefinesKey(), hashString("00"));
}

TEST_F(ForwardTest, ShadowStageDrawsOnlyCastingItems) {
    Scene scene;
    scene.addLight(light(Light::DIRECTIONAL, Light::HARD, 16));
    Effect* casting = effect({{"sprite", "shadowcast"}});
    casting->define("QZ_CASTING_SHADOW", Value(true));
    Effect* notCasting = effect({{"sprite", "shadowcast"}});
    notCasting->define("QZ_CASTING_SHADOW", Value(false));
    Effect* silent = effect({{"other", "shadowcast"}});
    // There is no camera in this scene, so only the light's shadow view can draw anything.
    scene.addModel(model(casting, -1));
    scene.addModel(model(notCasting, -1));
    scene.addModel(model(silent, -1));
    rec.clear();
    renderer->render(&scene, 0);
    // Of the three shadowcast items, only the effect that defines QZ_CASTING_SHADOW as true is
    // drawn.
    EXPECT_EQ(rec.callsStartingWith("DrawArrays").size(), 1u);
    const DeviceGraphics::Uniform* bias = device->getUniform(hashName("qz_shadow_map_bias"));
    ASSERT_NE(bias, nullptr);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(bias->value), 0.0005f);
    // The model list is emptied after the frame.
    EXPECT_EQ(scene.getModelCount(), 0u);
}

TEST_F(ForwardTest, TransparentItemsSortByPassCountThenFarthestFirst) {
    Scene scene;
    scene.addCamera(camera(0, {"transparent"}));
    Effect* one = effect({{"sprite", "transparent"}});
    Effect* two = effect({{"other", "transparent"}, {"other", "transparent"}});
    // Seen from the camera at z = 10, near is 5 units away and far is 60; twoPasses draws twice,
    // which makes 1 + 1 + 2 = 4 draws.
    Model* near = model(one, 1, node(0, 0, 5));
    Model* far = model(one, 1, node(0, 0, -50));
    Model* twoPasses = model(two, 1, node(0, 0, 9));
    for (Model* m : {near, far, twoPasses}) {
        // The world matrix is copied from the node so that each item's depth is known when the
        // items are sorted.
        m->setWorldMatrix(m->getNode()->getWorldMatrix());
        scene.addModel(m);
    }
    renderer->render(&scene, 0);
    const DeviceGraphics::Uniform* w = device->getUniform(hashName("qz_matWorld"));
    ASSERT_NE(w, nullptr);
    // The last item drawn is the nearest one.
    EXPECT_FLOAT_EQ(static_cast<const float*>(w->value)[14], 5.0f);
    EXPECT_EQ(rec.callsStartingWith("DrawArrays").size(), 4u);
}

TEST_F(ForwardTest, TransparentItemsOfOneDepthAndPassCountKeepTheirOrder) {
    // A 2D scene: every sprite at depth 0, in batching order. More items
    // than a sort handles by insertion, so an unstable sort would mix them.
    Scene scene;
    scene.addCamera(camera(0, {"transparent"}));
    Effect* one = effect({{"sprite", "transparent"}});
    Effect* two = effect({{"other", "transparent"}, {"other", "transparent"}});
    NodeProxy* flat = node(0, 0, 0);
    std::vector<std::string> expected;
    const int kItems = 40;
    // kItems + 2 = 42 vertices keep the last item (start 39, count 3) inside the buffer.
    VertexBuffer* vertices = vertexBuffer(nullptr, kItems + 2);
    for (int i = 0; i < kItems; ++i) {
        // Every fifth item has two passes: those come first, in their order.
        Model* m = model(i % 5 == 0 ? two : one, 1, flat);
        m->getInputAssembler().setVertexBuffer(vertices);
        // Each item's start is its index, so the first argument of each DrawArrays call tells
        // which item was drawn.
        m->getInputAssembler().setStart(i);
        m->getInputAssembler().setCount(3);
        scene.addModel(m);
    }
    // The expected calls are built in two phases. The 8 two-pass items (0, 5, ..., 35) come first,
    // with both of an item's draws next to each other, and then the 32 single-pass items in index
    // order, 48 calls in all.
    for (int pass : {0, 1}) {
        for (int i = 0; i < kItems; i += 5) {
            if (pass == 0) {
                expected.push_back(GLRecorder::call("DrawArrays", GL_TRIANGLES, i, 3));
                expected.push_back(GLRecorder::call("DrawArrays", GL_TRIANGLES, i, 3));
            }
        }
        for (int i = 0; pass == 1 && i < kItems; ++i) {
            if (i % 5 != 0) expected.push_back(GLRecorder::call("DrawArrays", GL_TRIANGLES, i, 3));
        }
    }
    rec.clear();
    renderer->render(&scene, 0);
    EXPECT_EQ(rec.callsStartingWith("DrawArrays"), expected);
}

TEST_F(ForwardTest, CameraProjectionsAndScreenPoints) {
    Camera* c = camera(0);
    c->setNode(node(0, 0, 10));
    Vec3 screen;
    // The point straight ahead on the near plane: the rect centre at depth 0.
    c->worldToScreen(screen, Vec3(0, 0, 10 - c->getNear()), 64, 32);
    EXPECT_NEAR(screen.x, 32, 1e-3);
    EXPECT_NEAR(screen.y, 16, 1e-3);
    EXPECT_NEAR(screen.z, 0, 1e-4);
    Vec3 world;
    c->screenToWorld(world, Vec3(32, 16, 0), 64, 32);
    EXPECT_NEAR(world.x, 0, 1e-3);
    EXPECT_NEAR(world.z, 10 - c->getNear(), 1e-3);  // on the near plane

    c->setType(Camera::ORTHO);
    // An ortho height of 16 sets the half-height, and the 2:1 aspect makes the half-width 32, so
    // world (32, 16) maps to the top-right corner of the screen, (64, 32).
    c->setOrthoHeight(16);
    c->worldToScreen(screen, Vec3(32, 16, 0), 64, 32);
    EXPECT_NEAR(screen.x, 64, 1e-3);
    EXPECT_NEAR(screen.y, 32, 1e-3);
    c->screenToWorld(world, Vec3(64, 32, 0.5f), 64, 32);
    EXPECT_NEAR(world.x, 32, 1e-3);
    EXPECT_NEAR(world.y, 16, 1e-3);

    Mat4 out;
    // With an identity world matrix, the combined matrix maps points in the same way as
    // worldToScreen.
    c->worldMatrixToScreen(out, Mat4(), 64, 32);
    Vec3 p(32, 16, 0);
    out.transformPoint(&p);
    EXPECT_NEAR(p.x, 64, 1e-3);
    EXPECT_NEAR(p.y, 32, 1e-3);
}

TEST_F(ForwardTest, SpotUniformIsHalfAngleCosineAndColorFollowsIntensity) {
    Light* l = light(Light::SPOT);
    // The default spot angle is 1.0471976 radians, and the uniform stores the cosine of half the
    // angle.
    EXPECT_NEAR(l->getSpotAngleUniform()[0], std::cos(1.0471976f * 0.5f), 1e-6);
    l->setSpotAngle(1.0f);
    EXPECT_NEAR(l->getSpotAngleUniform()[0], std::cos(0.5f), 1e-6);
    l->setSpotExp(3);
    EXPECT_EQ(l->getSpotAngleUniform()[1], 3);
    l->setColor(0.5f, 1, 0);
    l->setIntensity(4);
    // The colour uniform is colour times intensity: 0.5 * 4 = 2 and 1 * 4 = 4.
    EXPECT_EQ(l->getColorUniform().x, 2);
    EXPECT_EQ(l->getColorUniform().y, 4);
    l->setType(Light::DIRECTIONAL);
    l->setShadowMinDepth(3);
    // A directional light reports a minimum shadow depth of 1 whatever was set; the stored 3 shows
    // again once the type is POINT.
    EXPECT_EQ(l->getShadowMinDepth(), 1);
    l->setType(Light::POINT);
    EXPECT_EQ(l->getShadowMinDepth(), 3);
    // The direction is the node's forward.
    l->update(device);
    // The light's node has no rotation, so its forward direction is -z; the position comes from
    // the helper's z = 5.
    EXPECT_FLOAT_EQ(l->getDirectionUniform().z, -1);
    EXPECT_FLOAT_EQ(l->getPositionUniform().z, 5);
}

TEST_F(ForwardTest, ShadowMapsAreKeptWhileTheirSizeHolds) {
    Light* l = light(Light::DIRECTIONAL, Light::HARD, 32);
    l->update(device);
    Texture2D* first = l->getShadowMap();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getWidth(), 32);
    // The shadow map is the shadow frame buffer's first colour buffer.
    EXPECT_EQ(l->getShadowFrameBuffer()->getColorBuffers()[0], first);
    l->update(device);
    // An update at an unchanged size keeps the same texture; a new resolution replaces it.
    EXPECT_EQ(l->getShadowMap(), first);
    l->setShadowResolution(64);
    l->update(device);
    ASSERT_NE(l->getShadowMap(), nullptr);
    EXPECT_EQ(l->getShadowMap()->getWidth(), 64);
    l->setShadowType(Light::NONE);
    l->update(device);
    EXPECT_EQ(l->getShadowMap(), nullptr);
    // An impossible size leaves the light without a map, and no shadow view.
    l->setShadowType(Light::HARD);
    l->setShadowResolution(-5);
    l->update(device);
    EXPECT_EQ(l->getShadowMap(), nullptr);
    Scene scene;
    scene.addLight(l);
    rec.clear();
    renderer->render(&scene, 0);
    // This scene has no camera either, so no Viewport call at all means the light produced no
    // shadow view.
    EXPECT_TRUE(rec.callsStartingWith("Viewport").empty());
}

TEST_F(ForwardTest, CamerasAndLightsWithoutNodeAreSkippedWithOneWarning) {
    Scene scene;
    Camera* c = keep(new Camera());
    c->setStages({"opaque"});
    Light* l = keep(new Light());
    scene.addCamera(c);
    scene.addLight(l);
    ScopedLogCapture log;
    rec.clear();
    renderer->render(&scene, 0);
    // Two frames are rendered so that the checks below can show each warning is logged only once,
    // not once per frame.
    renderer->render(&scene, 0);
    EXPECT_TRUE(rec.callsStartingWith("Viewport").empty());
    EXPECT_TRUE(renderer->getLights().empty());
    const std::string out = log.out();
    // find equal to rfind means the message occurs only once in the log.
    EXPECT_EQ(out.find("camera without a node"), out.rfind("camera without a node"));
    EXPECT_NE(out.find("camera without a node"), std::string::npos);
    EXPECT_NE(out.find("light without a node"), std::string::npos);
    EXPECT_EQ(out.find("light without a node"), out.rfind("light without a node"));
    // renderCamera draws that one camera once it has a node.
    c->setNode(node(0, 0, 1));
    rec.clear();
    // renderCamera draws just the camera it is given, and the nodeless light still adds no shadow
    // view.
    renderer->renderCamera(c, &scene);
    EXPECT_EQ(rec.callsStartingWith("Viewport").size(), 1u);
}

TEST_F(ForwardTest, UnsupportedShadowTypeIsReported) {
    // Type 7 is not one of the light types the shadow code handles.
    Light* l = light(7, Light::HARD, 8);
    l->update(device);
    View view;
    ScopedLogCapture log;
    l->extractView(view, {"shadowcast"});
    EXPECT_EQ(log.out(), "W/renderer (167): Shadow of this light type is not supported\n");
    // Even when the type is unsupported, the view keeps a culling mask of -1 and still records the
    // light as its shadow light.
    EXPECT_EQ(view.cullingMask, -1);
    EXPECT_EQ(view.shadowLight, l);
}
