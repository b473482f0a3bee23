/*
 * Builds and tears down one off-screen frame for pixel tests. SetUp starts the script engine,
 * makes a square colour texture with a depth-stencil buffer as the frame buffer, a forward
 * renderer over the one program template, a node pool fed with arrays a script creates, and an
 * orthographic camera drawing into that target. Native objects passed to keep() are released
 * together, last first, at TearDown. Script objects from object() hold an extra reference until
 * releaseKept(). TearDown undoes SetUp in order: kept objects, flow, pool, the subclass hook, the
 * middleware manager, the engine, and the device last.
 */
#include "gl/support/GLFrameFixture.h"

#include "editor-support/middleware/MiddlewareManager.h"
#include "renderer/core/Technique.h"
#include "renderer/gfx/RenderBuffer.h"

namespace tarvo2d {
namespace renderer {
namespace testing {

const char* const kTexturedVert = R"(
attribute vec2 a_position;
attribute vec2 a_uv0;
attribute vec4 a_color;
uniform mat4 qz_matWorld;
uniform mat4 qz_matViewProj;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    v_uv = a_uv0;
    v_color = a_color;
    gl_Position = qz_matViewProj * qz_matWorld * vec4(a_position, 0.0, 1.0);
}
)";

const char* const kVertexColorFrag = R"(
precision mediump float;
varying vec4 v_color;
void main() { gl_FragColor = v_color; }
)";

GLFrameTest::GLFrameTest(int size, const char* programName, const char* vert, const char* frag, int nodes)
    : targetSize(size), program{0, programName, vert, frag, {}}, nodeCount(nodes) {}

void GLFrameTest::registerBindings() {
    // The default registers one callback that binds nothing and reports success.
    engine->addRegisterCallback([](se::Object*) { return true; });
}

void GLFrameTest::SetUp() {
    GLTest::SetUp();
    engine = se::ScriptEngine::getInstance();
    registerBindings();
    // A fatal failure here returns from SetUp early, so subclasses check HasFatalFailure() before
    // using the members set below.
    ASSERT_TRUE(engine->start());
    target = rgbaTexture(targetSize);
    fb = keep(new FrameBuffer());
    fb->init(device, targetSize, targetSize);
    fb->setColorBuffer(target, 0);
    auto* depth = keep(new RenderBuffer());
    depth->init(device, GL_DEPTH24_STENCIL8, targetSize, targetSize);
    fb->setDepthStencilBuffer(depth);
    forward = keep(new ForwardRenderer());
    std::vector<ProgramLib::Template> templates{program};
    forward->init(device, templates, nullptr, targetSize, targetSize);
    forward->setViewSize(targetSize, targetSize);
    pool = new NodeMemPool();
    flow = new RenderFlow(device, &scene, forward);
    cameraNode = keep(new NodeProxy());
    Mat4 m;
    // The camera stands 10 units out on z, above world (0, 0).
    Mat4::createTranslation(0, 0, 10, &m);
    cameraNode->setWorldMatrix(m);
    camera = keep(new Camera());
    camera->setNode(cameraNode);
    camera->setType(Camera::ORTHO);
    // Half the target as ortho height gives one world unit per pixel: for size 64, world -32..32
    // spans pixels 0..64, so world (x, y) is pixel (x + 32, y + 32).
    camera->setOrthoHeight(targetSize / 2);
    camera->setColor(0, 0, 0, 1);
    camera->setStages({"opaque"});
    camera->setFrameBuffer(fb);
    scene.addCamera(camera);
    bindNodes();
}

void GLFrameTest::bindNodes() {
    // Per node the arrays hold 10 trs floats, 16 local and 16 world floats, 2 parent ints, 2 skew
    // floats and 2 sign values; with n = 2, trs has 20 floats and data holds [0, 2].
    eval(R"(
        var n = )" + std::to_string(nodeCount) + R"(;
        var u = {dirty: new Uint32Array(n).fill(0x80 | 0x4 | 0x20), trs: new Float32Array(n * 10),
                 local: new Float32Array(n * 16), world: new Float32Array(n * 16), parent: new Int32Array(n * 2),
                 z: new Int32Array(n), mask: new Int32Array(n).fill(1), opacity: new Uint8Array(n).fill(255),
                 is3D: new Uint8Array(n), node: new Float64Array(n), skew: new Float32Array(n * 2),
                 data: new Uint16Array([0, n]), sign: new Uint16Array(n * 2).fill(1)};
        for (var i = 0; i < n; ++i) u.trs.set([0, 0, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
    )");
    const char* names[NODE_SLOT_COUNT] = {"dirty", "trs",     "local", "world", "parent", "z",
                                          "mask",  "opacity", "is3D",  "node",  "skew"};
    se::Object* arrays[NODE_SLOT_COUNT];
    // object() takes a reference to each array so it lives while the pool is handed it;
    // releaseKept() drops those references only after both pool updates.
    for (size_t i = 0; i < NODE_SLOT_COUNT; ++i) arrays[i] = object(std::string("u.") + names[i]);
    pool->updateNodeData(0, arrays);
    pool->updateCommonData(0, object("u.data"), object("u.sign"));
    releaseKept();
}

void GLFrameTest::TearDown() {
    // Owned objects go before the flow and pool are deleted.
    releaseOwned();
    delete flow;
    flow = nullptr;
    if (pool != nullptr) pool->release();
    pool = nullptr;
    releaseBeforeMiddleware();
    middleware::MiddlewareManager::destroyInstance();
    engine->cleanup();
    GLTest::TearDown();
}

void GLFrameTest::releaseOwned() {
    // Reverse order: the last object kept is released first.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
    owned.clear();
}

se::Value GLFrameTest::eval(const std::string& code) {
    se::Value v;
    EXPECT_TRUE(engine->evalString(code.c_str(), -1, &v, "frame.js")) << code;
    return v;
}

se::Object* GLFrameTest::object(const std::string& code) {
    se::Value v = eval(code);
    se::Object* o = v.toObject();
    // The extra reference outlives the local value `v`.
    o->incRef();
    kept.push_back(o);
    return o;
}

void GLFrameTest::releaseKept() {
    for (se::Object* o : kept) o->decRef();
    kept.clear();
}

Texture2D* GLFrameTest::rgbaTexture(int size, std::vector<uint8_t>* pixels) {
    auto* texture = keep(new Texture2D());
    Texture::Options options;
    options.width = options.height = static_cast<uint16_t>(size);
    options.glFormat = GL_RGBA;
    options.minFilter = options.magFilter = Texture::Filter::NEAREST;
    if (pixels != nullptr) {
        // The image entry points into the caller's vector, which must stay alive through init().
        options.images.push_back({pixels->data(), static_cast<uint32_t>(pixels->size())});
    }
    texture->init(device, options);
    return texture;
}

Effect* GLFrameTest::effect(Pass* pass) {
    pass->setStage("opaque");
    Technique* technique = new Technique("t", {pass});
    // The local reference from new is dropped right after the pass is handed to the technique; the
    // same holds for the technique after init().
    pass->release();
    Effect* e = keep(new Effect());
    e->init({technique});
    technique->release();
    return e;
}

void GLFrameTest::rootWithChild(const char* name) {
    root = keep(new NodeProxy(0, 0, "root", "root"));
    child = keep(new NodeProxy(0, 1, name, name));
    // Parents take two ints per node, so offset 2 writes node 1's pair, [0, 0], making node 0 its
    // parent before the notify below.
    eval("u.parent.set([0, 0], 2)");  // proxies start without a parent
    child->notifyUpdateParent();
    root->updateLevel();
    assembler = keep(new CustomAssembler());
    child->setAssembler(assembler);
}

std::vector<uint8_t> GLFrameTest::readBack() {
    // Four bytes a pixel: a 64-pixel target reads 64 × 64 × 4 = 16384 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(targetSize * targetSize * 4));
    glBindFramebuffer(GL_FRAMEBUFFER, fb->getHandle());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, targetSize, targetSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    GLStateCache::invalidate();
    return pixels;
}

}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
