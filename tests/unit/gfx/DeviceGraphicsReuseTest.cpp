// What the device keeps from one draw to the next (the uniform records a
// program was matched to, the vertex-format elements of its attributes, the
// attribute arrays left enabled, the texture units in use) must never let a
// changed value, program or format go unsent.
#include "GfxTestUtils.h"

#include "renderer/gfx/Texture2D.h"

#include <array>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using namespace tarvo2d::renderer::testing;

namespace {

// Keys under which the device stores uniform values; the default program() declares u_tex at
// location 0, u_scale at 1 and u_color at 2.
const size_t kTex = hashName(std::string("u_tex"));
const size_t kScale = hashName(std::string("u_scale"));
const size_t kColor = hashName(std::string("u_color"));

// Catches the values of every glUniform4fv and glUniform1f on top of the
// recorder (which keeps only the pointer), then passes the call on.
class ValueCapture {
public:
    // One upload with its values copied at call time, so it stays comparable after the caller's
    // array is gone.
    struct Upload {
        GLint location;
        std::vector<float> values;
        bool operator==(const Upload& o) const {
            return location == o.location && values == o.values;
        }
    };

    // Keeps the current GL table as `_under` to forward to, installs a copy with the two uniform
    // entries replaced, and keeps what setGLApi returned to restore later. The hooks are plain
    // function pointers with no context argument, which is why they find the capture through the
    // static `s_self`, and why only one capture may live at a time.
    ValueCapture() {
        s_self = this;
        _under = gl();
        GLApi api = _under;
        api.Uniform4fv = &uniform4fv;
        api.Uniform1f = &uniform1f;
        _previous = setGLApi(api);
    }
    // The table is restored before `s_self` is cleared, so no hooked call can run with a null
    // `s_self`.
    ~ValueCapture() {
        setGLApi(_previous);
        s_self = nullptr;
    }
    ValueCapture(const ValueCapture&) = delete;
    ValueCapture& operator=(const ValueCapture&) = delete;

    std::vector<Upload> uploads;

private:
    static void uniform4fv(GLint location, GLsizei count, const GLfloat* v) {
        // A call for `count` vec4 elements reads 4 * count floats.
        s_self->uploads.push_back({location, std::vector<float>(v, v + 4 * count)});
        s_self->_under.Uniform4fv(location, count, v);
    }
    static void uniform1f(GLint location, GLfloat v) {
        s_self->uploads.push_back({location, {v}});
        s_self->_under.Uniform1f(location, v);
    }

    static ValueCapture* s_self;
    GLApi _under;
    GLApi _previous;
};

ValueCapture* ValueCapture::s_self = nullptr;

using Uploads = std::vector<ValueCapture::Upload>;

// The third colour differs from the second only in its last component and must still be sent; the
// fourth draw, with no value set since the last one, sends nothing.
TEST_F(DeviceTest, ValueChangedBetweenOtherwiseIdenticalDrawsIsSent) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    ValueCapture capture;
    const std::array<std::array<float, 4>, 3> colors = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {5, 6, 7, 9}}};
    for (const auto& c : colors) {
        device->setUniformf4(kColor, c[0], c[1], c[2], c[3]);
        basics(vb, p);
        device->draw(0, 3);
    }
    basics(vb, p);  // nothing stored: nothing sent
    device->draw(0, 3);
    EXPECT_EQ(capture.uploads, (Uploads{{2, {1, 2, 3, 4}}, {2, {5, 6, 7, 8}}, {2, {5, 6, 7, 9}}}));
}

// The second program puts u_color at 5, u_other at 6 and u_scale at 7. Repeated draws with the
// same program send nothing; each switch sends every stored value the new program declares, at its
// own locations, and u_other gets nothing because no value was stored for it.
TEST_F(DeviceTest, ProgramSwitchSendsEveryValueTheNewProgramHasAtItsOwnLocations) {
    VertexBuffer* vb = vertexBuffer();
    Program* first = program();  // u_tex 0, u_scale 1, u_color 2
    rec.uniforms = {{"u_color", 1, GL_FLOAT_VEC4, 5}, {"u_other", 1, GL_FLOAT, 6},
                    {"u_scale", 1, GL_FLOAT, 7}};
    Program* second = program();
    ValueCapture capture;
    device->setUniformf(kScale, 0.5f);
    device->setUniformf4(kColor, 1, 2, 3, 4);
    const std::vector<Program*> order = {first, first, second, second, first};
    for (Program* p : order) {
        basics(vb, p);
        device->draw(0, 3);
    }
    EXPECT_EQ(capture.uploads, (Uploads{{1, {0.5f}},
                                        {2, {1, 2, 3, 4}},  // first, first draw
                                        {5, {1, 2, 3, 4}},
                                        {7, {0.5f}},  // switched to second
                                        {1, {0.5f}},
                                        {2, {1, 2, 3, 4}}}));  // and back
}

// A stored name the program lacks is never uploaded, and a name stored after the program's first
// draw is still sent at the next one.
TEST_F(DeviceTest, NameStoredAfterTheProgramWasMatchedIsSent) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    ValueCapture capture;
    basics(vb, p);
    device->draw(0, 3);  // no values stored yet
    device->setUniformf(hashName(std::string("u_unused")), 9.0f);  // a name p does not have
    device->setUniformf(kScale, 0.25f);
    basics(vb, p);
    device->draw(0, 3);
    device->setUniformf4(kColor, 4, 3, 2, 1);
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_EQ(capture.uploads, (Uploads{{1, {0.25f}}, {2, {4, 3, 2, 1}}}));
}

TEST_F(DeviceTest, ProgramDrawnByAnEarlierDeviceMatchesTheNewDevicesValues) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    device->setUniformf4(kColor, 1, 1, 1, 1);
    basics(vb, p);
    device->draw(0, 3);
    {
        ScopedLogCapture quiet;
        // Destroying the device frees its stored values; the program must not reuse what it
        // matched against the old device.
        DeviceGraphics::destroy();  // frees every stored value
        device = DeviceGraphics::getInstance();
    }
    // Clears the cached GL state so bindings cached for the old device do not hide the calls of
    // the next draw.
    GLStateCache::invalidate();
    ValueCapture capture;
    basics(vb, p);
    device->draw(0, 3);  // nothing stored on the new device
    device->setUniformf4(kColor, 2, 2, 2, 2);
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_EQ(capture.uploads, (Uploads{{2, {2, 2, 2, 2}}}));
}

// Drawing with an unlinked program logs a 406 warning and uploads nothing; once relinked, the
// value stored earlier reaches location 1.
TEST_F(DeviceTest, ProgramLinkedAfterAFailedLinkGetsItsUniforms) {
    VertexBuffer* vb = vertexBuffer();
    rec.linkSucceeds = false;
    Program* p = nullptr;
    {
        ScopedLogCapture quiet;
        p = program();
    }
    ASSERT_FALSE(p->isLinked());
    device->setUniformf(kScale, 3.0f);
    ValueCapture capture;
    {
        ScopedLogCapture log;
        basics(vb, p);
        device->draw(0, 3);
        EXPECT_NE(log.out().find("W/renderer (406)"), std::string::npos);
    }
    EXPECT_TRUE(capture.uploads.empty());
    rec.linkSucceeds = true;
    p->link();
    ASSERT_TRUE(p->isLinked());
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_EQ(capture.uploads, (Uploads{{1, {3.0f}}}));
}

// Buffer a uses the default format: a 3-float position at 0 and 4 normalised bytes of colour at
// 12, stride 16. Buffer b puts colour at 0 and a 2-float position at 4, stride 12. Drawing a again
// must send a's layout once more, so the layout cannot be kept per program alone.
TEST_F(DeviceTest, OneProgramWithTwoVertexFormatsTakesEachFormatsLayout) {
    VertexFormat* colorFirst = keep(new VertexFormat({{ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true},
                                                      {ATTR_POSITION, 2, GL_FLOAT, false}}));
    VertexBuffer* a = vertexBuffer();            // position at 0, stride 16
    VertexBuffer* b = vertexBuffer(colorFirst);  // position at 4, stride 12
    Program* p = program();
    struct Case {
        VertexBuffer* buffer;
        std::string position;
        std::string color;
    };
    const std::vector<Case> cases = {
        {a, C("VertexAttribPointer", 0u, 3, GL_FLOAT, 0, 16, (const void*)0),
         C("VertexAttribPointer", 1u, 4, GL_UNSIGNED_BYTE, 1, 16, (const void*)12)},
        {b, C("VertexAttribPointer", 0u, 2, GL_FLOAT, 0, 12, (const void*)4),
         C("VertexAttribPointer", 1u, 4, GL_UNSIGNED_BYTE, 1, 12, (const void*)0)},
        {a, C("VertexAttribPointer", 0u, 3, GL_FLOAT, 0, 16, (const void*)0),
         C("VertexAttribPointer", 1u, 4, GL_UNSIGNED_BYTE, 1, 16, (const void*)12)},
    };
    for (const Case& c : cases) {
        rec.clear();
        basics(c.buffer, p);
        device->draw(0, 3);
        EXPECT_EQ(rec.callsStartingWith("VertexAttribPointer"),
                  (std::vector<std::string>{c.position, c.color}));
    }
}

// The position-only program disables location 1 that the first draw left enabled; repeated draws
// toggle nothing, and switching back enables only location 1.
TEST_F(DeviceTest, AttributeArraysFollowTheProgramBothWays) {
    VertexBuffer* vb = vertexBuffer();
    Program* both = program();
    rec.attributes = {{"a_position", 1, GL_FLOAT_VEC3, 0}};
    Program* positionOnly = program();
    struct Step {
        Program* program;
        std::vector<std::string> switches;  // enable and disable calls of the draw
    };
    const std::vector<Step> steps = {
        {both, {C("EnableVertexAttribArray", 0u), C("EnableVertexAttribArray", 1u)}},
        {positionOnly, {C("DisableVertexAttribArray", 1u)}},
        {positionOnly, {}},
        {both, {C("EnableVertexAttribArray", 1u)}},
        {both, {}},
    };
    for (const Step& step : steps) {
        rec.clear();
        basics(vb, step.program);
        device->draw(0, 3);
        std::vector<std::string> switches = rec.callsStartingWith("EnableVertexAttribArray");
        for (const std::string& d : rec.callsStartingWith("DisableVertexAttribArray")) {
            switches.push_back(d);
        }
        EXPECT_EQ(switches, step.switches);
    }
}

// Stream 0 feeds both locations and stream 1 feeds only colour, so location 1 is fed twice yet
// enabled once, and nothing is disabled.
TEST_F(DeviceTest, LocationFedByTwoStreamsStaysEnabledUntilNoStreamFeedsIt) {
    VertexFormat* colorOnly = keep(new VertexFormat({{ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}}));
    VertexBuffer* main = vertexBuffer();
    VertexBuffer* colors = vertexBuffer(colorOnly);
    Program* p = program();
    rec.attributes = {{"a_position", 1, GL_FLOAT_VEC3, 0}};
    Program* positionOnly = program();
    {
        ScopedLogCapture quiet;  // stream 1 lacks a_position
        device->setVertexBuffer(0, main);
        device->setVertexBuffer(1, colors);
        device->setProgram(p);
        device->draw(0, 3);
    }
    EXPECT_TRUE(rec.callsStartingWith("DisableVertexAttribArray").empty());
    EXPECT_EQ(rec.callsStartingWith("EnableVertexAttribArray").size(), 2u);
    rec.clear();
    // Now only stream 0 is drawn with a program that lacks colour, so location 1 is disabled.
    basics(main, positionOnly);
    device->draw(0, 3);
    EXPECT_EQ(rec.callsStartingWith("DisableVertexAttribArray"),
              (std::vector<std::string>{C("DisableVertexAttribArray", 1u)}));
}

// Texture unit 9 is set once; the draw's committed state holds one extra reference.
TEST_F(DeviceTest, TexturesOfEarlierDrawsAreReleasedAndBoundAgainWhenBack) {
    VertexBuffer* vb = vertexBuffer();
    Program* p = program();
    auto* texture = keep(new Texture2D());
    Texture::Options options;
    texture->init(device, options);
    const int owners = texture->getReferenceCount();
    device->setTexture(kTex, texture, 9);
    basics(vb, p);
    device->draw(0, 3);
    EXPECT_EQ(texture->getReferenceCount(), owners + 1);  // held by the committed state
    // Two further draws without the texture bring the count back to its start and leave unit 9
    // empty.
    for (int i = 0; i < 2; ++i) {
        basics(vb, p);
        device->draw(0, 3);
    }
    EXPECT_EQ(texture->getReferenceCount(), owners);
    EXPECT_EQ(device->getCurrentState().getTexture(9), nullptr);
    rec.clear();
    device->setTexture(kTex, texture, 9);
    basics(vb, p);
    device->draw(0, 3);
    // Setting it again makes the next draw activate unit 9 and bind the texture afresh.
    EXPECT_EQ(rec.callsStartingWith("ActiveTexture"),
              (std::vector<std::string>{C("ActiveTexture", GL_TEXTURE0 + 9)}));
    EXPECT_TRUE(rec.has(C("BindTexture", GL_TEXTURE_2D, texture->getHandle())));
}

// Every setter passes values of its own scalar kind through untouched and
// converts the other kind element by element (ints to floats exactly, floats
// to ints toward zero).
std::vector<double> s_received;

// Stores received scalars as doubles, which hold every int32 and float exactly, so ints and floats
// compare without loss.
template <typename T>
void receive(const T* v, size_t n) {
    s_received.assign(v, v + n);
}

// Every array uniform entry is replaced by a captureless lambda that records what arrived; the
// previous table is restored at the end.
TEST(ProgramSetters, EachConvertsTheOtherScalarKind) {
    GLApi api = defaultGLApi();
    api.Uniform1iv = [](GLint, GLsizei c, const GLint* v) { receive(v, size_t(c)); };
    api.Uniform1fv = [](GLint, GLsizei c, const GLfloat* v) { receive(v, size_t(c)); };
    api.Uniform2fv = [](GLint, GLsizei c, const GLfloat* v) { receive(v, 2 * size_t(c)); };
    api.Uniform3fv = [](GLint, GLsizei c, const GLfloat* v) { receive(v, 3 * size_t(c)); };
    api.Uniform4fv = [](GLint, GLsizei c, const GLfloat* v) { receive(v, 4 * size_t(c)); };
    api.Uniform2iv = [](GLint, GLsizei c, const GLint* v) { receive(v, 2 * size_t(c)); };
    api.Uniform3iv = [](GLint, GLsizei c, const GLint* v) { receive(v, 3 * size_t(c)); };
    api.Uniform4iv = [](GLint, GLsizei c, const GLint* v) { receive(v, 4 * size_t(c)); };
    api.UniformMatrix2fv = [](GLint, GLsizei c, GLboolean, const GLfloat* v) {
        receive(v, 4 * size_t(c));
    };
    api.UniformMatrix3fv = [](GLint, GLsizei c, GLboolean, const GLfloat* v) {
        receive(v, 9 * size_t(c));
    };
    api.UniformMatrix4fv = [](GLint, GLsizei c, GLboolean, const GLfloat* v) {
        receive(v, 16 * size_t(c));
    };
    const GLApi previous = setGLApi(api);
    struct Case {
        GLenum type;
        size_t scalars;  // per element
        bool floats;     // the GL call takes floats
    };
    // Bool vectors and samplers go through the int calls, so they receive truncated floats.
    const Case cases[] = {
        {GL_FLOAT, 1, true},       {GL_FLOAT_VEC2, 2, true},  {GL_FLOAT_VEC3, 3, true},
        {GL_FLOAT_VEC4, 4, true},  {GL_FLOAT_MAT2, 4, true},  {GL_FLOAT_MAT3, 9, true},
        {GL_FLOAT_MAT4, 16, true}, {GL_INT, 1, false},        {GL_INT_VEC2, 2, false},
        {GL_INT_VEC3, 3, false},   {GL_INT_VEC4, 4, false},   {GL_BOOL_VEC3, 3, false},
        {GL_SAMPLER_2D, 1, false},
    };
    // ints run from -3 to 28 and floats from -3.5 to 27.5; toward zero, -3.5 becomes -3, -0.5
    // becomes 0 and 1.5 becomes 1.
    int32_t ints[32];
    float floats[32];
    for (int i = 0; i < 32; ++i) {
        ints[i] = i - 3;
        floats[i] = static_cast<float>(i) - 3.5f;
    }
    for (const Case& c : cases) {
        // The largest case, two mat4 elements, needs 32 scalars, which the arrays hold.
        const size_t n = 2 * c.scalars;  // two array elements
        std::vector<double> asInts(ints, ints + n);
        std::vector<double> asFloats(floats, floats + n);
        std::vector<double> truncated;
        for (size_t i = 0; i < n; ++i) truncated.push_back(static_cast<int32_t>(floats[i]));
        Program::UniformSetter setter = Program::arraySetter(c.type);
        ASSERT_NE(setter, nullptr) << c.type;
        setter(3, 2, ints, UniformElementType::INT);
        EXPECT_EQ(s_received, asInts) << c.type;  // exact either way
        setter(3, 2, floats, UniformElementType::FLOAT);
        EXPECT_EQ(s_received, c.floats ? asFloats : truncated) << c.type;
    }
    setGLApi(previous);
}

// The texture and buffer each start with one reference of their own; the state adds one per set
// entry.
TEST(GraphicsState, ResetReleasesEverySetEntryAndKeepsTheLengths) {
    GLRecorder rec;
    ScopedLogCapture quiet;
    DeviceGraphics* device = DeviceGraphics::getInstance();
    auto* texture = new Texture2D();
    Texture::Options options;
    texture->init(device, options);
    auto* format = new VertexFormat({{ATTR_POSITION, 2, GL_FLOAT, false}});
    auto* buffer = new VertexBuffer();
    const float data[6] = {};
    buffer->init(device, format, GL_STATIC_DRAW, data, sizeof data, 3);
    {
        GraphicsState state;
        state.setTexture(2, texture);
        // Setting unit 12 grows the units to 13; clearing it drops its reference but the in-use
        // count still reaches 13.
        state.setTexture(12, texture);  // grows the vector
        state.setTexture(12, nullptr);
        state.setVertexBuffer(3, buffer);
        EXPECT_EQ(texture->getReferenceCount(), 2);
        EXPECT_EQ(buffer->getReferenceCount(), 2);
        EXPECT_EQ(state.textureUnitsInUse(), 13u);
        // Vertex buffer slot 3 makes 4 in use, while the vector itself holds 10 slots.
        EXPECT_EQ(state.vertexBuffersInUse(), 4u);
        // Reset drops every held reference and empties the entries, but the vectors keep their 13
        // and 10 slots.
        state.reset();
        EXPECT_EQ(texture->getReferenceCount(), 1);
        EXPECT_EQ(buffer->getReferenceCount(), 1);
        EXPECT_EQ(state.textureUnits.size(), 13u);
        EXPECT_EQ(state.vertexBuffers.size(), 10u);
        EXPECT_EQ(state.getTexture(2), nullptr);
        EXPECT_EQ(state.textureUnitsInUse(), 0u);
        // Set after the reset, this reference is released by the destructor at the end of the
        // block.
        state.setTexture(1, texture);  // released by the destructor
    }
    EXPECT_EQ(texture->getReferenceCount(), 1);
    // Releases the test's own references and the device, and clears the cached GL state so the
    // next test starts without stale bindings.
    buffer->release();
    format->release();
    texture->release();
    DeviceGraphics::destroy();
    GLStateCache::invalidate();
}

}  // namespace
