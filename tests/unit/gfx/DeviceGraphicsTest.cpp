/*
 * Exercises the device's GL state cache against a GLRecorder that turns each GL call into a
 * string, so tests can assert the exact calls a device method sends. Setters only fill the next
 * state. A draw compares it with the committed state, emits only the calls that differ, and then
 * returns the next state to its defaults, so any state not set again before the following draw is
 * restored by that draw. Viewport, scissor, frame buffer and clear reach GL at once, and buffer or
 * texture uploads bind back what the committed state holds. Log output is checked through
 * ScopedLogCapture.
 */
#include "GfxTestUtils.h"

#include "math/Mat4.h"
#include "math/Vec4.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/RenderBuffer.h"
#include "renderer/gfx/Texture2D.h"

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using namespace tarvo2d::renderer::testing;

namespace {

// Uniform keys are the hashed names, computed once and used both as uniform keys and as
// texture-slot uniform keys.
const size_t kTex = hashName(std::string("u_tex"));
const size_t kScale = hashName(std::string("u_scale"));
const size_t kColor = hashName(std::string("u_color"));

// Builds the singleton directly rather than through the fixture, so the construction-time GL
// traffic is recorded from the first call.
TEST(DeviceGraphicsSetup, ConstructionReadsLimitsAndPutsGLIntoTheDefaultState) {
    GLRecorder rec;
    // The recorder reports 1023 fragment uniform components, and the device is expected to expose
    // 255.
    rec.integers[GL_MAX_FRAGMENT_UNIFORM_COMPONENTS] = 1023;
    rec.integers[GL_FRAMEBUFFER_BINDING] = 9;  // a frame buffer of somebody else's bound
    ScopedLogCapture log;
    DeviceGraphics* device = DeviceGraphics::getInstance();
    // The expected count of 2 is what getInstance leaves. Two destroy calls follow at the end of
    // the test.
    EXPECT_EQ(device->getReferenceCount(), 2);
    EXPECT_EQ(DeviceGraphics::getInstance(), device);
    const DeviceGraphics::Capabilities& caps = device->getCapacity();
    EXPECT_EQ(caps.maxFragUniforms, 255);
    EXPECT_EQ(caps.maxTextureUnits, 16);
    EXPECT_EQ(device->getDefaultFrameBuffer(), 0u) << "the window's frame buffer, not the one bound";
    EXPECT_EQ(log.out(),
              "D/renderer (626): Device caps: maxVextexTextures: 16, maxFragUniforms: 255, "
              "maxTextureUints: 16, maxVertexAttributes: 16, maxDrawBuffers: 8, "
              "maxColorAttatchments: 8\n");
    const std::vector<std::string> defaults = {
        C("Disable", GL_BLEND),
        C("BlendFunc", GL_ONE, GL_ZERO),
        C("BlendEquation", GL_FUNC_ADD),
        C("BlendColor", 1.0f, 1.0f, 1.0f, 1.0f),
        C("ColorMask", 1, 1, 1, 1),
        C("Enable", GL_CULL_FACE),
        C("CullFace", GL_BACK),
        C("Disable", GL_DEPTH_TEST),
        C("DepthFunc", GL_LESS),
        C("DepthMask", 0),
        C("Disable", GL_POLYGON_OFFSET_FILL),
        C("DepthRange", 0.0, 1.0),
        C("Disable", GL_STENCIL_TEST),
        C("StencilFunc", GL_ALWAYS, 0, 0xFF),
        C("StencilMask", 0xFF),
        C("StencilOp", GL_KEEP, GL_KEEP, GL_KEEP),
        C("ClearDepth", 1.0),
        C("ClearColor", 0.0f, 0.0f, 0.0f, 0.0f),
        C("ClearStencil", 0),
        C("Disable", GL_SCISSOR_TEST),
    };
    // The default-state calls are expected right after the first six recorded calls, in exactly
    // this order; the first six are not checked.
    ASSERT_GE(rec.calls.size(), 6 + defaults.size());
    EXPECT_EQ(std::vector<std::string>(rec.calls.begin() + 6, rec.calls.begin() + 6 + defaults.size()),
              defaults);
    // The texture-unit vectors reach index maxTextureUnits.
    EXPECT_EQ(device->getCurrentState().textureUnits.size(), 17u);
    // The first destroy tears down the instance built above, so the next test starts from a fresh
    // one.
    DeviceGraphics::destroy();
    DeviceGraphics::destroy();  // nothing without an instance
}

// The first frame commits a full state, and a repeat of the same setup must then send only what is
// still dirty. Three draws in total are counted.
TEST_F(DeviceTest, IdenticalStateTwiceIssuesOnlyTheDraw) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    auto* texture = keep(new Texture2D());
    Texture::Options options;
    texture->init(device, options);
    // setUniforms lets the second frame skip the float uniform, so its stored value stays clean
    // and is not uploaded again.
    auto frame = [&](bool setUniforms) {
        device->enableBlend();
        device->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        device->enableDepthTest();
        device->enableStencilTest();
        device->setStencilFunc(GL_EQUAL, 1, 0xFF);
        device->setCullMode(0);
        device->setTexture(kTex, texture, 0);
        if (setUniforms) device->setUniformf(kScale, 2.0f);
        basics(vb, p);
        device->draw(0, 3);
    };
    frame(true);
    EXPECT_TRUE(rec.has(C("UseProgram", p->getHandle())));
    EXPECT_TRUE(rec.has(C("Uniform1f", 1, 2.0f)));
    rec.clear();
    // The second frame sets the same blend, depth, stencil, cull and texture state, so none of it
    // is compared as changed.
    frame(false);
    // The texture slot uniform is stored again by setTexture, so it is dirty.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{C("Uniform1i", 0, 0), C("DrawArrays", GL_TRIANGLES, 0, 3)}));
    // Without setTexture the slot uniform is not restored and stays clean, so only the draw call
    // remains.
    rec.clear();
    device->setVertexBuffer(0, vb);
    device->setProgram(p);
    device->enableBlend();
    device->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    device->enableDepthTest();
    device->enableStencilTest();
    device->setStencilFunc(GL_EQUAL, 1, 0xFF);
    device->setCullMode(0);
    device->draw(0, 3);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{C("DrawArrays", GL_TRIANGLES, 0, 3)}));
    // Each of the three draws above counts, even the ones that sent nothing but DrawArrays.
    EXPECT_EQ(device->getDrawCalls(), 3u);
    device->resetDrawCalls();
    EXPECT_EQ(device->getDrawCalls(), 0u);
}

// The constructor already committed the defaults, so a first draw with default state only sets up
// the vertex attributes.
TEST_F(DeviceTest, FirstDrawIssuesOnlyWhatDiffersFromTheDefaults) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    rec.clear();
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_EQ(rec.callsStartingWith("Enable"), (std::vector<std::string>{
                                                   C("EnableVertexAttribArray", 0u),
                                                   C("EnableVertexAttribArray", 1u)}));
    EXPECT_TRUE(rec.callsStartingWith("Disable").empty());
    EXPECT_TRUE(rec.callsStartingWith("Blend").empty());
    EXPECT_TRUE(rec.callsStartingWith("Stencil").empty());
    EXPECT_TRUE(rec.callsStartingWith("Depth").empty());
    // The position is three floats, 12 bytes, and the colour is four normalized bytes, so the
    // stride is 12 + 4 = 16 and the colour starts at offset 12.
    EXPECT_TRUE(rec.has(C("VertexAttribPointer", 0u, 3, GL_FLOAT, 0, 16, (const void*)0)));
    EXPECT_TRUE(rec.has(C("VertexAttribPointer", 1u, 4, GL_UNSIGNED_BYTE, 1, 16, (const void*)12)));
}

// In GL the depth buffer is not written while the depth test is off, so asking for writes alone
// turns the test on with GL_ALWAYS, which keeps every fragment.
TEST_F(DeviceTest, DepthWriteWithoutTestTurnsTheTestOnWithAlways) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    rec.clear();
    // Only writes are requested; the depth test itself is never enabled here.
    device->enableDepthWrite();
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_EQ(rec.callsStartingWith("Depth"), (std::vector<std::string>{C("DepthMask", 1), C("DepthFunc", GL_ALWAYS)}));
    EXPECT_TRUE(rec.has(C("Enable", GL_DEPTH_TEST)));
    EXPECT_TRUE(device->getCurrentState().depthTest);
    EXPECT_EQ(device->getCurrentState().depthFunc, GL_ALWAYS);
}

// After a draw, program, streams and render state in the next state are back to defaults, so an
// unrepeated setup is undone by the following draw.
TEST_F(DeviceTest, NextStateIsBackToDefaultsAfterEveryDraw) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    device->enableBlend();
    device->enableDepthTest();
    device->enableStencilTest();
    device->setCullMode(GL_FRONT);
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_EQ(device->getNextState().program, nullptr);
    EXPECT_EQ(device->getNextState().maxStream, -1);
    // The vertex-buffer vector keeps its size of 10 after the reset; only its contents are
    // cleared.
    EXPECT_EQ(device->getNextState().vertexBuffers.size(), 10u);
    rec.clear();
    basics(vb, p);
    device->draw(0, 3);
    // The stencil func, mask and op are written back to defaults before the stencil test is
    // disabled, and culling returns to enabled on the back face.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{
                             C("Disable", GL_BLEND), C("Disable", GL_DEPTH_TEST),
                             C("StencilFunc", GL_ALWAYS, 0, 0xFF),
                             C("StencilMask", 0xFF), C("StencilOp", GL_KEEP, GL_KEEP, GL_KEEP),
                             C("Disable", GL_STENCIL_TEST), C("Enable", GL_CULL_FACE),
                             C("CullFace", GL_BACK), C("DrawArrays", GL_TRIANGLES, 0, 3)}));
}

// The plain setters overwrite only the colour part and clear the separation flag. The alpha fields
// keep what the separate setter stored.
TEST_F(DeviceTest, BlendEquationAfterSeparateKeepsTheAlphaEquation) {
    device->setBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
    device->setBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    EXPECT_FALSE(device->getNextState().blendSeparation);
    EXPECT_EQ(device->getNextState().blendEq, GL_FUNC_REVERSE_SUBTRACT);
    EXPECT_EQ(device->getNextState().blendAlphaEq, GL_MAX);
    device->setBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_SRC_ALPHA);
    device->setBlendFunc(GL_DST_COLOR, GL_ZERO);
    EXPECT_EQ(device->getNextState().blendSrcAlpha, GL_ZERO);
    EXPECT_EQ(device->getNextState().blendDstAlpha, GL_SRC_ALPHA);
    device->setBlendColor(1, 2, 3, 4);
    // Channels are packed one byte each with red in the top byte: 1, 2, 3, 4 gives 0x01020304.
    EXPECT_EQ(device->getNextState().blendColor, 0x01020304u);
}

// When blending is switched on, the blend colour is sent only if a colour factor uses the constant
// colour.
TEST_F(DeviceTest, BlendColorOnEnableOnlyForConstantColourFactors) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    struct Case {
        GLenum src, dst, srcAlpha, dstAlpha;
        bool separate;
        bool colorSent;
    };
    // Cases: constant colour as src or dst sends it. Constant colour only in the separate alpha
    // factor does not, nor does GL_CONSTANT_ALPHA.
    const Case cases[] = {
        {GL_CONSTANT_COLOR, GL_ZERO, GL_ONE, GL_ZERO, false, true},
        {GL_ONE, GL_ONE_MINUS_CONSTANT_COLOR, GL_ONE, GL_ZERO, false, true},
        {GL_ONE, GL_ZERO, GL_CONSTANT_COLOR, GL_ZERO, true, false},
        {GL_CONSTANT_ALPHA, GL_ZERO, GL_ONE, GL_ZERO, false, false},
    };
    for (const Case& c : cases) {
        basics(vb, p);
        // Each case first draws with blending off, so enabling blend is a change the next draw
        // must commit.
        device->draw(0, 3);  // blending off
        rec.clear();
        device->enableBlend();
        // 0x80FF0000 unpacks to red 128/255, green 1.0, blue 0 and alpha 0, the floats checked
        // below.
        device->setBlendColor(0x80FF0000u);
        if (c.separate) {
            device->setBlendFuncSeparate(c.src, c.dst, c.srcAlpha, c.dstAlpha);
        } else {
            device->setBlendFunc(c.src, c.dst);
        }
        basics(vb, p);
        device->draw(0, 3);
        // The streamed case value is printed on failure to tell the cases apart.
        EXPECT_EQ(rec.has(C("BlendColor", 128 / 255.0f, 1.0f, 0.0f, 0.0f)), c.colorSent) << c.src;
        EXPECT_EQ(rec.has(c.separate ? C("BlendFuncSeparate", c.src, c.dst, c.srcAlpha, c.dstAlpha)
                                     : C("BlendFunc", c.src, c.dst)),
                  true);
    }
    // While blending stays on the colour is sent whenever it changes.
    device->enableBlend();
    // This draw commits blending on with one colour, so the next draw changes only the colour's
    // last byte.
    device->setBlendColor(0x10203040u);
    basics(vb, p);
    device->draw(0, 3);
    rec.clear();
    device->enableBlend();
    // 0x10203041 differs only in alpha, and the call carries 16, 32, 48 and 65 over 255.
    device->setBlendColor(0x10203041u);
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_EQ(rec.callsStartingWith("Blend"),
              (std::vector<std::string>{C("BlendColor", 16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 65 / 255.0f)}));
}

// Changing the separation flag rewrites both function and equation in separate form, even when the
// equations themselves are unchanged.
TEST_F(DeviceTest, BlendSeparationChangeRewritesFunctionAndEquation) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    device->enableBlend();
    basics(vb, p);
    device->draw(0, 3);
    rec.clear();
    device->enableBlend();
    device->setBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_EQ(rec.callsStartingWith("Blend"),
              (std::vector<std::string>{C("BlendFuncSeparate", GL_ONE, GL_ZERO, GL_ONE, GL_ZERO),
                                        C("BlendEquationSeparate", GL_FUNC_ADD, GL_FUNC_ADD)}));
    rec.clear();
    device->enableBlend();
    // Separation stays on and the equations match the committed ones, so only the new destination
    // alpha factor is sent.
    device->setBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ONE);
    device->setBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_EQ(rec.callsStartingWith("Blend"),
              (std::vector<std::string>{C("BlendFuncSeparate", GL_ONE, GL_ZERO, GL_ONE, GL_ONE)}));
}

// The stencil test stays on across these draws, so only the stencil calls whose values changed are
// compared and sent.
TEST_F(DeviceTest, StencilChangesIssueOnlyTheChangedCalls) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    auto stencilDraw = [&](auto setup) {
        device->enableStencilTest();
        setup();
        basics(vb, p);
        device->draw(0, 3);
    };
    stencilDraw([&] { device->setStencilFuncFront(GL_EQUAL, 1, 0xFF); });
    rec.clear();
    stencilDraw([&] {
        device->setStencilFuncFront(GL_EQUAL, 1, 0xFF);
        // The fourth argument of the back op setter is the back write mask, so 0x0F shows up as a
        // separate back mask call before the op.
        device->setStencilOpBack(GL_KEEP, GL_KEEP, GL_INCR, 0x0F);
    });
    EXPECT_EQ(rec.callsStartingWith("Stencil"),
              (std::vector<std::string>{C("StencilMaskSeparate", GL_BACK, 0x0F),
                                        C("StencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_INCR)}));
    rec.clear();
    // Separation turned off: the full non-separate state is written.
    stencilDraw([&] { device->setStencilFunc(GL_NOTEQUAL, 2, 0x0F); });
    EXPECT_EQ(rec.callsStartingWith("Stencil"),
              (std::vector<std::string>{C("StencilFunc", GL_NOTEQUAL, 2, 0x0F), C("StencilMask", 0xFF),
                                        C("StencilOp", GL_KEEP, GL_KEEP, GL_KEEP)}));
    rec.clear();
    stencilDraw([&] {
        device->setStencilFunc(GL_NOTEQUAL, 2, 0x0F);
        // The mask 0xFF given here equals the committed mask, so only the op call goes out.
        device->setStencilOp(GL_ZERO, GL_KEEP, GL_KEEP, 0xFF);
    });
    EXPECT_EQ(rec.callsStartingWith("Stencil"),
              (std::vector<std::string>{C("StencilOp", GL_ZERO, GL_KEEP, GL_KEEP)}));
}

// Cull mode 0 means no culling and disables GL_CULL_FACE. A nonzero mode re-enables it and sets
// the face.
TEST_F(DeviceTest, CullModeZeroTurnsCullingOff) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    device->setCullMode(0);
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_TRUE(rec.has(C("Disable", GL_CULL_FACE)));
    rec.clear();
    device->setCullMode(GL_FRONT);
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_EQ(rec.callsStartingWith("Cull"), (std::vector<std::string>{C("CullFace", GL_FRONT)}));
    EXPECT_TRUE(rec.has(C("Enable", GL_CULL_FACE)));
}

// The attribute array state is compared per location against what the next program uses.
TEST_F(DeviceTest, AttributesUnusedByTheNextProgramAreDisabled) {
    VertexBuffer* vb = vertexBuffer();
    Program* both = program();
    // The recorder's attribute list is read when the program is created, so this program sees only
    // a_position, at location 0.
    rec.attributes = {{"a_position", 1, GL_FLOAT_VEC3, 0}};
    Program* positionOnly = program();
    basics(vb, both);
    device->draw(0, 3);
    rec.clear();
    basics(vb, positionOnly);
    device->draw(0, 3);
    // Location 0 was already enabled by the previous draw, so nothing is enabled again.
    EXPECT_TRUE(rec.has(C("DisableVertexAttribArray", 1u)));
    EXPECT_TRUE(rec.callsStartingWith("EnableVertexAttribArray").empty());
    // The start vertex moves the pointer by whole vertices (the buffer
    // holds three: one vertex from the third).
    rec.clear();
    // A start vertex of 2 with a 16-byte stride gives the pointer offset 2 * 16 = 32.
    device->setVertexBuffer(0, vb, 2);
    device->setProgram(positionOnly);
    device->draw(0, 1);
    EXPECT_TRUE(rec.has(C("VertexAttribPointer", 0u, 3, GL_FLOAT, 0, 16, (const void*)32)));
}

// Each problem is logged as a warning, and the draw still goes ahead in the first case.
TEST_F(DeviceTest, DrawProblemsAreLoggedWithTheirMessages) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    {
        ScopedLogCapture log;
        device->setProgram(p);
        device->draw(0, 3);
        EXPECT_EQ(log.out(), "W/renderer (1014): VertexBuffer not assigned, please call setVertexBuffer before every draw.\n");
        EXPECT_TRUE(rec.has(C("DrawArrays", GL_TRIANGLES, 0, 3)));
    }
    {
        // This format lacks the colour attribute that the program declares, so that attribute
        // cannot be found.
        auto* format = keep(new VertexFormat({{ATTR_POSITION, 3, GL_FLOAT, false}}));
        auto* positions = keep(new VertexBuffer());
        positions->init(device, format, GL_STATIC_DRAW, nullptr, 0, 3);
        ScopedLogCapture log;
        basics(positions, p);
        device->draw(0, 3);
        EXPECT_EQ(log.out(), "W/renderer (1058): Can not find vertex attribute: a_color\n");
    }
    {
        // Empty sources leave the program unlinked, so using it fails and logs.
        auto* unlinked = keep(new Program());
        unlinked->init(device, "", "");
        ScopedLogCapture log;
        basics(vb, unlinked);
        device->draw(0, 3);
        EXPECT_EQ(log.out(), "W/renderer (406): Failed to use program: has not linked yet.\n");
    }
}

// A draw with no program logs a warning, sends no GL calls, does not count, and still resets the
// next state.
TEST_F(DeviceTest, DrawWithoutProgramIsSkippedAndStateReset) {
    VertexBuffer* vb = vertexBuffer();
    rec.clear();
    ScopedLogCapture log;
    device->enableBlend();
    device->setVertexBuffer(0, vb);
    device->draw(0, 3);
    EXPECT_NE(log.out().find("W/renderer"), std::string::npos);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(device->getDrawCalls(), 0u);
    EXPECT_FALSE(device->getNextState().blend);
    EXPECT_EQ(device->getNextState().getVertexBuffer(0), nullptr);
    // After the reset the device holds no reference to vb, leaving only the test's own.
    EXPECT_EQ(vb->getReferenceCount(), 1);
}

// An indexed draw binds the element buffer and passes the start as a byte offset into it.
TEST_F(DeviceTest, IndexedDrawUsesTheIndexFormatAndByteOffset) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    auto* ib = keep(new IndexBuffer());
    const uint16_t indices[] = {0, 1, 2, 2, 1, 0};
    ib->init(device, GL_UNSIGNED_SHORT, GL_STATIC_DRAW, indices, sizeof indices, 6);
    rec.clear();
    basics(vb, p);
    device->setIndexBuffer(ib);
    device->setPrimitiveType(GL_LINES);
    // Start 3 with 2-byte unsigned shorts gives the byte offset 3 * 2 = 6, and the count is 3
    // indices.
    device->draw(3, 3);
    EXPECT_TRUE(rec.has(C("BindBuffer", GL_ELEMENT_ARRAY_BUFFER, ib->getHandle())));
    EXPECT_EQ(rec.calls.back(), C("DrawElements", GL_LINES, 3, GL_UNSIGNED_SHORT, (const void*)6));
    // An upload binds the committed index buffer back.
    rec.clear();
    auto* other = keep(new IndexBuffer());
    other->init(device, GL_UNSIGNED_BYTE, GL_STATIC_DRAW, indices, 3, 3);
    // Initialising another index buffer must not leave it bound, since the next draw compares
    // against the committed ib.
    EXPECT_EQ(rec.calls.back(), C("BindBuffer", GL_ELEMENT_ARRAY_BUFFER, ib->getHandle()));
}

// A stored uniform is uploaded when it is dirty, or when a new program is used.
TEST_F(DeviceTest, UniformsUploadWhenDirtyOrWhenTheProgramChanges) {
    VertexBuffer* vb = vertexBuffer();
    Program* p1 = program();
    Program* p2 = program();
    device->setUniformf4(kColor, 1, 2, 3, 4);
    basics(vb, p1);
    device->draw(0, 3);
    // The upload passes the device's own stored block, so the expected call is built from that
    // pointer.
    const float* stored = static_cast<const float*>(device->getUniform(kColor)->value);
    EXPECT_EQ(rec.callsStartingWith("Uniform"), (std::vector<std::string>{C("Uniform4fv", 2, 1, stored)}));
    rec.clear();
    basics(vb, p1);
    device->draw(0, 3);
    EXPECT_TRUE(rec.callsStartingWith("Uniform").empty());
    basics(vb, p2);  // program changed: every stored uniform it has is uploaded
    device->draw(0, 3);
    EXPECT_EQ(rec.callsStartingWith("Uniform").size(), 1u);
}

// A dirty uniform is cleared only when a program that declares it uploads it.
TEST_F(DeviceTest, UniformNotUsedByTheProgramStaysDirty) {
    VertexBuffer* vb = vertexBuffer();
    rec.uniforms = {{"u_scale", 1, GL_FLOAT, 1}};
    Program* scaleOnly = program();
    rec.uniforms = {{"u_color", 1, GL_FLOAT_VEC4, 2}};
    Program* colorOnly = program();
    basics(vb, colorOnly);
    device->draw(0, 3);
    // The colour-only program has no u_scale, so this value cannot be sent on the next draw and
    // stays pending.
    device->setUniformf(kScale, 0.5f);
    basics(vb, colorOnly);
    device->draw(0, 3);
    EXPECT_TRUE(device->getUniform(kScale)->dirty);
    rec.clear();
    basics(vb, scaleOnly);
    device->draw(0, 3);
    // Location 1 is where the scale-only program's u_scale sits in the recorder's uniform list.
    EXPECT_TRUE(rec.has(C("Uniform1f", 1, 0.5f)));
    EXPECT_FALSE(device->getUniform(kScale)->dirty);
}

// The upload converts each stored element to the program's declared type: an int 3 becomes 3.0f,
// and the float 2.9 becomes 2 for the sampler.
TEST_F(DeviceTest, UniformElementTypeFollowsTheLatestStoreAndConvertsPerElement) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    device->setUniformi(kScale, 3);  // float uniform stored as int: converted, not reinterpreted
    device->setUniformf(kTex, 2.9f);  // sampler stored as float: truncated
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_TRUE(rec.has(C("Uniform1f", 1, 3.0f)));
    EXPECT_TRUE(rec.has(C("Uniform1i", 0, 2)));
    device->setUniformf(kScale, 1.5f);
    // Each store records its own element type, replacing the one from the previous store.
    EXPECT_EQ(device->getUniform(kScale)->elementType, UniformElementType::FLOAT);
    device->setUniformi(kScale, 7);
    EXPECT_EQ(device->getUniform(kScale)->elementType, UniformElementType::INT);
}

// The Uniform record keeps its address across stores, so u stays valid while its block is reused
// or reallocated.
TEST_F(DeviceTest, UniformStoreReplacesTheBlockOnlyWhenTheSizeChanges) {
    const float two[] = {1, 2};
    device->setUniformfv(kScale, 2, two);
    const DeviceGraphics::Uniform* u = device->getUniform(kScale);
    EXPECT_EQ(u->bytes, 8);
    EXPECT_EQ(u->count, 2);
    // Two floats again fill the same 8 bytes, so the block is reused and overwritten in place.
    device->setUniformf2(kScale, 5, 6);
    EXPECT_EQ(u->bytes, 8);
    EXPECT_EQ(static_cast<const float*>(u->value)[1], 6.0f);
    Mat4 m;
    // A 4x4 float matrix needs 16 * 4 = 64 bytes, so the block is replaced, and element 15 is 1.0
    // for this default matrix.
    device->setUniformMat4(kScale, m);
    EXPECT_EQ(u->bytes, 64);
    EXPECT_EQ(static_cast<const float*>(u->value)[15], 1.0f);
    device->setUniformVec4(kScale, Vec4(1, 2, 3, 4));
    EXPECT_EQ(u->bytes, 16);
    // An unknown key returns nullptr rather than creating an entry.
    EXPECT_EQ(device->getUniform(12345), nullptr);
}

// Slots must be below the unit count, 16 here. An out-of-range request is logged and stores
// neither the texture nor its slot uniform.
TEST_F(DeviceTest, TextureSlotsAreBoundedByTheTextureUnits) {
    auto* texture = keep(new Texture2D());
    Texture::Options options;
    texture->init(device, options);
    {
        ScopedLogCapture log;
        device->setTexture(kTex, texture, 16);
        EXPECT_EQ(log.out(), "W/renderer (352): Can not set texture " + std::to_string(kTex) +
                                 " at stage 16, max texture exceed: 16\n");
        EXPECT_EQ(device->getUniform(kTex), nullptr);
        EXPECT_EQ(device->getNextState().getTexture(16), nullptr);
    }
    {
        ScopedLogCapture log;
        // This sixteen-texture request is logged and rejected with the limit in the message.
        std::vector<Texture*> textures(16, texture);
        std::vector<int> slots(16, 0);
        device->setTextureArray(kTex, textures, slots);
        EXPECT_EQ(log.out(), "W/renderer (366): Can not set 16 textures for " + std::to_string(kTex) +
                                 ", max texture exceed: 16\n");
    }
    // The uniform stores the slot indices 3 and 5, and each texture lands in the next state at its
    // slot.
    device->setTextureArray(kTex, {texture, texture}, {3, 5});
    EXPECT_EQ(device->getNextState().getTexture(3), texture);
    EXPECT_EQ(device->getNextState().getTexture(5), texture);
    const DeviceGraphics::Uniform* u = device->getUniform(kTex);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->count, 2);
    EXPECT_EQ(static_cast<const int32_t*>(u->value)[1], 5);
}

// Texture units are compared one by one, and only a unit whose texture changed gets an
// ActiveTexture and BindTexture.
TEST_F(DeviceTest, TexturesAreBoundOnlyWhenTheUnitChanges) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    auto* a = keep(new Texture2D());
    auto* b = keep(new Texture2D());
    Texture::Options options;
    a->init(device, options);
    b->init(device, options);
    device->setTexture(kTex, a, 0);
    device->setTexture(kColor, b, 2);
    basics(vb, p);
    device->draw(0, 3);
    rec.clear();
    // Unit 0 holds a already; unit 2 switches from b to a.
    device->setTexture(kTex, a, 0);
    device->setTexture(kColor, a, 2);
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_EQ(rec.callsStartingWith("ActiveTexture"), (std::vector<std::string>{C("ActiveTexture", GL_TEXTURE0 + 2)}));
    EXPECT_TRUE(rec.has(C("BindTexture", GL_TEXTURE_2D, a->getHandle())));
    // An upload binds back what the committed state holds at unit 0.
    rec.clear();
    // Updating b binds it for the upload and then binds back a, which the committed state holds at
    // unit 0.
    b->update(options);
    EXPECT_EQ(rec.calls.back(), C("BindTexture", GL_TEXTURE_2D, a->getHandle()));
}

// The viewport and scissor cache their last rectangle, and a repeat with the same values sends
// nothing.
TEST_F(DeviceTest, ViewportAndScissorReachGLOnlyOnChange) {
    device->setViewport(0, 0, 100, 100);
    device->setViewport(0, 0, 100, 100);
    device->setScissor(1, 1, 10, 10);
    device->setScissor(1, 1, 10, 10);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{C("Viewport", 0, 0, 100, 100), C("Scissor", 1, 1, 10, 10)}));
}

// Binding a frame buffer writes every attachment, checks completeness and invalidates the cached
// viewport.
TEST_F(DeviceTest, SetFrameBufferAttachesAndResetsTheViewport) {
    auto* fb = keep(new FrameBuffer());
    fb->init(device, 64, 64);
    auto* color = keep(new Texture2D());
    Texture::Options options;
    options.width = options.height = 64;
    color->init(device, options);
    auto* depth = keep(RenderBuffer::create(device, GL_DEPTH_COMPONENT16, 64, 64));
    depth->retain();
    fb->setColorBuffer(color, 0);
    fb->setDepthBuffer(depth);
    device->setViewport(0, 0, 64, 64);
    rec.clear();
    // The device keeps its own reference to fb while it is set.
    device->setFrameBuffer(fb);
    std::vector<std::string> expected = {
        C("BindFramebuffer", GL_FRAMEBUFFER, fb->getHandle()),
        C("FramebufferTexture2D", GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color->getHandle(), 0)};
    // Colour attachments 1 to 7 are cleared to texture 0, up to the eight attachments the
    // capabilities report.
    for (GLenum i = 1; i < 8; ++i) {
        expected.push_back(C("FramebufferTexture2D", GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0u, 0));
    }
    expected.push_back(C("FramebufferRenderbuffer", GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->getHandle()));
    expected.push_back(C("CheckFramebufferStatus", GL_FRAMEBUFFER));
    EXPECT_EQ(rec.calls, expected);
    EXPECT_EQ(fb->getReferenceCount(), 2);
    rec.clear();
    device->setFrameBuffer(fb);  // same one: nothing, not even the viewport reset
    device->setViewport(0, 0, 64, 64);
    // Same values as the cached viewport, yet Viewport is sent, because the earlier frame buffer
    // change reset the cache.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{C("Viewport", 0, 0, 64, 64)}));
    rec.clear();
    device->setFrameBuffer(nullptr);
    device->setViewport(0, 0, 64, 64);
    // nullptr binds the default frame buffer 0, resets the viewport cache again and releases the
    // device's reference.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{C("BindFramebuffer", GL_FRAMEBUFFER, 0u), C("Viewport", 0, 0, 64, 64)}));
    EXPECT_EQ(fb->getReferenceCount(), 1);
}

// An incomplete status is logged as an error in hex, but the frame buffer remains set.
TEST_F(DeviceTest, IncompleteFrameBufferIsLoggedAndStaysBound) {
    auto* fb = keep(new FrameBuffer());
    fb->init(device, 4, 4);
    rec.framebufferStatus = GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
    ScopedLogCapture log;
    device->setFrameBuffer(fb);
    EXPECT_EQ(log.out(), "E/renderer (127): Framebuffer status error: 0x8cd7\n");
    EXPECT_EQ(device->getFrameBuffer(), fb);
    // Unbinding here drops the device's reference before the test ends.
    device->setFrameBuffer(nullptr);
}

// A depth-stencil render buffer goes to GL_DEPTH_STENCIL_ATTACHMENT rather than to the separate
// depth or stencil points.
TEST_F(DeviceTest, DepthStencilBufferIsAttachedAtTheCombinedPoint) {
    auto* fb = keep(new FrameBuffer());
    fb->init(device, 4, 4);
    RenderBuffer* ds = RenderBuffer::create(device, GL_DEPTH24_STENCIL8, 4, 4);
    fb->setDepthStencilBuffer(ds);
    rec.clear();
    device->setFrameBuffer(fb);
    EXPECT_TRUE(rec.has(C("FramebufferRenderbuffer", GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, ds->getHandle())));
    device->setFrameBuffer(nullptr);
}

// The clear mask bits 1, 2 and 4 select colour, depth and stencil. Each buffer gets the state its
// clear needs, and afterwards the committed state is written back.
TEST_F(DeviceTest, ClearSetsWhatItNeedsAndRestoresTheCommittedState) {
    const float color[] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Depth is cleared with the test on, writes on and GL_ALWAYS, and stencil with an all-ones
    // mask. The default state then brings back depth off and mask 0xFF.
    device->clear(1 | 2 | 4, color, 0.5, 3);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{
                             C("ColorMask", 1, 1, 1, 1), C("ClearColor", 0.25f, 0.5f, 0.75f, 1.0f),
                             C("ClearDepth", 0.5), C("Enable", GL_DEPTH_TEST), C("DepthMask", 1),
                             C("DepthFunc", GL_ALWAYS), C("StencilMask", 0xFFFFFFFFu),
                             C("ClearStencil", 3),
                             C("Clear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT),
                             C("Disable", GL_DEPTH_TEST), C("StencilMask", 0xFF)}));
    // With depth test on and writes off in the committed state.
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    device->enableDepthTest();
    device->setDepthFunc(GL_LEQUAL);
    device->enableStencilTest();
    device->setStencilOpFront(GL_KEEP, GL_KEEP, GL_KEEP, 0x0F);
    basics(vb, p);
    device->draw(0, 3);
    rec.clear();
    // Without the colour bit no ColorMask or ClearColor is sent.
    device->clear(2 | 4, color, 1.0, 0);
    // Restoring follows the committed state: writes off, GL_LEQUAL, and separate front and back
    // masks, since the front mask 0x0F was committed separately.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{
                             C("ClearDepth", 1.0), C("Enable", GL_DEPTH_TEST), C("DepthMask", 1),
                             C("DepthFunc", GL_ALWAYS), C("StencilMask", 0xFFFFFFFFu), C("ClearStencil", 0),
                             C("Clear", GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT), C("DepthMask", 0),
                             C("DepthFunc", GL_LEQUAL), C("StencilMaskSeparate", GL_FRONT, 0x0F),
                             C("StencilMaskSeparate", GL_BACK, 0xFF)}));
}

// A negative stream index is ignored by setVertexBuffer, and neither attribute here gets a pointer
// or enable call.
TEST_F(DeviceTest, NegativeStreamsAndLocationsAreSkipped) {
    VertexBuffer* vb = vertexBuffer();
    rec.attributes = {{"a_position", 1, GL_FLOAT_VEC3, -1}, {"a_color", 1, GL_FLOAT_VEC4, 40}};
    Program* p = program();
    ScopedLogCapture log;
    // Stream -1 leaves maxStream at its reset value of -1.
    device->setVertexBuffer(-1, vb);
    EXPECT_EQ(device->getNextState().maxStream, -1);
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_TRUE(rec.callsStartingWith("VertexAttribPointer").empty());
    EXPECT_TRUE(rec.callsStartingWith("EnableVertexAttribArray").empty());
}

}  // namespace
