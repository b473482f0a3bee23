// One frame through the real GL (Mesa under Xvfb), set up for a pixel test:
// the script engine, a square off-screen target (colour texture plus depth
// and stencil), a forward renderer with one program, the render flow over a
// node pool whose arrays a script made, and an orthographic camera at the
// target's centre (world (0, 0) is pixel (size / 2, size / 2)) clearing to
// opaque black in the "opaque" stage. Pixels are read back from the target.
// Needs the context of gl/support/GLContext.cpp; main thread only.
#pragma once

#include "gl/support/GLContext.h"

#include "renderer/core/Effect.h"
#include "renderer/core/ForwardRenderer.h"
#include "renderer/core/ProgramLib.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/Texture2D.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/assembler/CustomAssembler.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo2d {
namespace renderer {
namespace testing {

// Sprite vertices through the world and view-projection matrices; the
// texture coordinate reaches the fragment as `v_uv`, the colour as `v_color`.
extern const char* const kTexturedVert;
// The vertex colour as it stands.
extern const char* const kVertexColorFrag;

class GLFrameTest : public GLTest {
protected:
    // A target `size` pixels square, drawn by the program `programName` of the
    // two shader sources, over `nodes` script nodes (the script variable
    // `u` holds their arrays, every node dirty, unparented and at rest).
    GLFrameTest(int size, const char* programName, const char* vert, const char* frag, int nodes = 2);

    void SetUp() override;
    // Releases what keep() holds (last first), the flow and the pool, then
    // releaseBeforeMiddleware(), the middleware manager and the engine.
    void TearDown() override;

    // Registers the script bindings before the engine starts; by default none.
    virtual void registerBindings();
    // What a test's subsystem frees after the flow and before the middleware
    // manager goes.
    virtual void releaseBeforeMiddleware() {}

    // Holds one reference to `object` until the test ends; returns it.
    template <typename T>
    T* keep(T* object) {
        owned.push_back(object);
        return object;
    }
    void releaseOwned();

    // Runs `code`, expecting it to succeed; returns its value.
    se::Value eval(const std::string& code);
    // The object `code` yields, referenced until releaseKept().
    se::Object* object(const std::string& code);
    void releaseKept();

    // A kept RGBA texture `size` square, sampled nearest, filled from
    // `pixels` (rows bottom-up; the upload may change them) when given.
    Texture2D* rgbaTexture(int size, std::vector<uint8_t>* pixels = nullptr);
    // A kept effect of `pass` (taken over) in the "opaque" stage.
    Effect* effect(Pass* pass);
    // Node 0 as the root and node 1 as its child `name`, drawn by a custom
    // assembler (the members root, child and assembler).
    void rootWithChild(const char* name);

    Pixel pixel(int x, int y) { return readPixel(fb, x, y); }
    // The whole target, rows bottom-up, four bytes a pixel.
    std::vector<uint8_t> readBack();

    const int targetSize;
    se::ScriptEngine* engine = nullptr;
    Scene scene;
    NodeMemPool* pool = nullptr;
    RenderFlow* flow = nullptr;
    ForwardRenderer* forward = nullptr;
    Texture2D* target = nullptr;
    FrameBuffer* fb = nullptr;
    NodeProxy* cameraNode = nullptr;
    Camera* camera = nullptr;
    NodeProxy* root = nullptr;
    NodeProxy* child = nullptr;
    CustomAssembler* assembler = nullptr;

private:
    void bindNodes();

    const ProgramLib::Template program;
    const int nodeCount;
    std::vector<Ref*> owned;
    std::vector<se::Object*> kept;
};

}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
