// The forward renderer drawing through the real GL (Mesa under Xvfb):
// camera placement, lights reaching the shaders as defines and uniforms,
// a shadow map rendered and sampled, and stage order. Pixels are read back
// from the camera's frame buffer.
#include "gl/support/GLContext.h"

#include <gmock/gmock.h>

#include "renderer/core/Effect.h"
#include "renderer/core/ForwardRenderer.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/Light.h"
#include "renderer/scene/Model.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/Scene.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using namespace tarvo2d::renderer::testing;
using Parameter = Technique::Parameter;

namespace {

constexpr int kSize = 64;

const char* kVert = R"(
attribute vec3 a_position;
uniform highp mat4 qz_matWorld;
uniform mat4 qz_matViewProj;
void main() { gl_Position = qz_matViewProj * qz_matWorld * vec4(a_position, 1.0); }
)";

// Casters are placed by the shadow view's matrix.
const char* kCasterVert = R"(
attribute vec3 a_position;
uniform mat4 qz_matWorld;
uniform mat4 qz_shadow_map_lightViewProjMatrix;
void main() {
    gl_Position = qz_shadow_map_lightViewProjMatrix * qz_matWorld * vec4(a_position, 1.0);
}
)";

const char* kColorFrag = R"(
precision mediump float;
uniform vec4 u_color;
void main() { gl_FragColor = u_color; }
)";

// Red is a quarter of the summed light colours; blue marks the quad.
const char* kLitFrag = R"(
uniform vec4 qz_lightColor[4];
void main() {
    vec3 c = vec3(0.0);
#pragma for i in range(0, QZ_NUM_LIGHTS)
    c += qz_lightColor[{i}].rgb;
#pragma endFor
    gl_FragColor = vec4(c.r * 0.25, 0.0, 1.0, 1.0);
}
)";

const char* kShadowSampleFrag = R"(
uniform sampler2D qz_shadow_map_0;
void main() { gl_FragColor = texture2D(qz_shadow_map_0, vec2(0.6, 0.6)); }
)";

class RendererPixelTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        target = keep(new Texture2D());
        Texture::Options options;
        options.width = options.height = kSize;
        options.glFormat = GL_RGBA;
        options.minFilter = options.magFilter = Texture::Filter::NEAREST;
        target->init(device, options);
        fb = keep(new FrameBuffer());
        fb->init(device, kSize, kSize);
        fb->setColorBuffer(target, 0);

        std::vector<ProgramLib::Template> templates(4);
        templates[0] = {0, "color", kVert, kColorFrag, {}};
        templates[1] = {0, "lit", kVert, kLitFrag, {}};
        templates[2] = {0, "shadowSample", kVert, kShadowSampleFrag, {}};
        templates[3] = {0, "caster", kCasterVert, kColorFrag, {}};
        renderer = keep(new ForwardRenderer());
        renderer->init(device, templates, nullptr, kSize, kSize);
        renderer->setViewSize(kSize, kSize);

        format = keep(new VertexFormat({{ATTR_POSITION, 3, GL_FLOAT, false}}));
        // A 16 x 16 quad from (0, 0) to (16, 16) at z = 0.
        const float quad[] = {0, 0, 0, 16, 0, 0, 0, 16, 0, 16, 0, 0, 16, 16, 0, 0, 16, 0};
        quadBuffer = keep(new VertexBuffer());
        quadBuffer->init(device, format, GL_STATIC_DRAW, quad, sizeof quad, 6);
    }
    void TearDown() override {
        models.clear();
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
        owned.clear();
        GLTest::TearDown();
    }
    template <typename T>
    T* keep(T* object) {
        owned.push_back(object);
        return object;
    }
    NodeProxy* node(float x, float y, float z) {
        NodeProxy* n = keep(new NodeProxy());
        Mat4 m;
        Mat4::createTranslation(x, y, z, &m);
        n->setWorldMatrix(m);
        return n;
    }
    // An orthographic camera drawing into the test frame buffer: one world
    // unit is one pixel, the origin at the centre.
    Camera* camera(std::vector<std::string> stages = {"opaque"}) {
        Camera* c = keep(new Camera());
        c->setNode(node(0, 0, 10));
        c->setType(Camera::ORTHO);
        c->setOrthoHeight(kSize / 2);
        c->setColor(0, 0, 0, 1);
        c->setStages(stages);
        c->setFrameBuffer(fb);
        return c;
    }
    Effect* effect(const std::vector<std::pair<std::string, std::string>>& passes) {
        std::vector<Pass*> list;
        for (const auto& p : passes) {
            Pass* pass = new Pass(p.first, nullptr);
            pass->setStage(p.second);
            list.push_back(pass);
        }
        Technique* technique = new Technique("t", list);
        for (Pass* pass : list) pass->release();
        Effect* e = keep(new Effect());
        e->init({technique});
        technique->release();
        return e;
    }
    Effect* colored(const std::string& stage, float r, float g, float b) {
        Effect* e = effect({{"color", stage}});
        const float color[] = {r, g, b, 1};
        e->setProperty("u_color", Parameter("u_color", Parameter::FLOAT4, color, 1));
        return e;
    }
    Model* model(EffectBase* e, int32_t mask = 1) {
        models.push_back(std::make_unique<Model>());
        Model* m = models.back().get();
        m->setEffect(e);
        m->setCullingMask(mask);
        m->getInputAssembler().setVertexBuffer(quadBuffer);
        return m;
    }
    // Renders one frame (the batcher would refill the models every frame).
    void frame(Scene& scene) {
        for (auto& m : models) scene.addModel(m.get());
        ScopedLogCapture log;
        renderer->render(&scene, 0.016f);
        EXPECT_EQ(log.out().find("E/"), std::string::npos) << log.out();
        scene.removeModels();
    }
    Pixel pixel(int x, int y) { return readPixel(fb, x, y); }

    Texture2D* target = nullptr;
    FrameBuffer* fb = nullptr;
    ForwardRenderer* renderer = nullptr;
    VertexFormat* format = nullptr;
    VertexBuffer* quadBuffer = nullptr;
    std::vector<std::unique_ptr<Model>> models;
    std::vector<Ref*> owned;
};

MATCHER_P3(IsRgb, r, g, b, "") {
    return std::abs(arg[0] - r) <= 2 && std::abs(arg[1] - g) <= 2 && std::abs(arg[2] - b) <= 2;
}

}  // namespace

TEST_F(RendererPixelTest, CameraViewPutsTheQuadAtTheExpectedPixels) {
    Scene scene;
    Camera* c = camera();
    scene.addCamera(c);
    model(colored("opaque", 1, 0, 0));
    frame(scene);
    // World (0..16, 0..16) is pixels 32..48.
    EXPECT_THAT(pixel(40, 40), IsRgb(255, 0, 0));
    EXPECT_THAT(pixel(33, 33), IsRgb(255, 0, 0));
    EXPECT_THAT(pixel(47, 47), IsRgb(255, 0, 0));
    EXPECT_THAT(pixel(31, 40), IsRgb(0, 0, 0));
    EXPECT_THAT(pixel(49, 40), IsRgb(0, 0, 0));
    EXPECT_THAT(pixel(40, 49), IsRgb(0, 0, 0));
    // Moving the camera right by 8 moves the quad left by 8 pixels.
    c->setNode(node(8, 0, 10));
    frame(scene);
    EXPECT_THAT(pixel(25, 40), IsRgb(255, 0, 0));
    EXPECT_THAT(pixel(39, 40), IsRgb(255, 0, 0));
    EXPECT_THAT(pixel(41, 40), IsRgb(0, 0, 0));
    // A camera whose culling mask misses the model draws only the clear colour.
    c->setCullingMask(2);
    frame(scene);
    EXPECT_THAT(pixel(30, 40), IsRgb(0, 0, 0));
}

TEST_F(RendererPixelTest, LitQuadWithZeroOneAndThreeLights) {
    Scene scene;
    scene.addCamera(camera());
    model(effect({{"lit", "opaque"}}));
    const int expected[] = {0, 51, 0, 153};
    std::vector<Light*> lights;
    for (int n : {0, 1, 3}) {
        while (static_cast<int>(lights.size()) < n) {
            Light* l = keep(new Light());
            l->setNode(node(0, 0, 5));
            l->setType(Light::POINT);
            l->setColor(0.8f, 0, 0);
            l->setIntensity(1);
            lights.push_back(l);
            scene.addLight(l);
        }
        frame(scene);
        EXPECT_THAT(pixel(40, 40), IsRgb(expected[n], 0, 255)) << n << " lights";
    }
    // Back to none: the defines follow, and the program for no light is reused.
    for (Light* l : lights) scene.removeLight(l);
    const size_t programs = renderer->getProgramLib()->getCacheSize();
    frame(scene);
    EXPECT_THAT(pixel(40, 40), IsRgb(0, 0, 255));
    EXPECT_EQ(renderer->getProgramLib()->getCacheSize(), programs);
}

TEST_F(RendererPixelTest, ShadowCastingLightRendersItsMapAndTheCameraSamplesIt) {
    Scene scene;
    scene.addCamera(camera());
    Light* light = keep(new Light());
    light->setNode(node(0, 0, 5));
    light->setType(Light::DIRECTIONAL);
    light->setShadowType(Light::HARD);
    light->setShadowResolution(64);
    scene.addLight(light);
    // The caster paints green into the shadow map; the receiver shows the
    // map's texel at (0.6, 0.6), which the caster covers.
    Effect* caster = effect({{"caster", "shadowcast"}});
    const float green[] = {0, 1, 0, 1};
    caster->setProperty("u_color", Parameter("u_color", Parameter::FLOAT4, green, 1));
    caster->define("QZ_CASTING_SHADOW", Value(true));
    model(caster, 1);
    model(effect({{"shadowSample", "opaque"}}), 1);
    frame(scene);
    EXPECT_THAT(pixel(40, 40), IsRgb(0, 255, 0));
    Texture2D* map = light->getShadowMap();
    ASSERT_NE(map, nullptr);
    frame(scene);
    EXPECT_EQ(light->getShadowMap(), map);  // kept while the size holds
    EXPECT_THAT(pixel(40, 40), IsRgb(0, 255, 0));

    // A caster that does not cast leaves the map at its clear colour (white).
    caster->define("QZ_CASTING_SHADOW", Value(false));
    frame(scene);
    EXPECT_THAT(pixel(40, 40), IsRgb(255, 255, 255));
}

TEST_F(RendererPixelTest, StagesRunInTheCameraOrder) {
    Scene scene;
    Camera* c = camera({"opaque", "transparent"});
    scene.addCamera(c);
    model(colored("opaque", 1, 0, 0));
    model(colored("transparent", 0, 0, 1));
    frame(scene);
    EXPECT_THAT(pixel(40, 40), IsRgb(0, 0, 255));
    c->setStages({"transparent", "opaque"});
    frame(scene);
    EXPECT_THAT(pixel(40, 40), IsRgb(255, 0, 0));
    // A stage the renderer does not know draws nothing.
    c->setStages({"unknown"});
    frame(scene);
    EXPECT_THAT(pixel(40, 40), IsRgb(0, 0, 0));
}
