/*
 * Tests Program against the recording fake GL: how linking compiles shaders, reads attributes and
 * uniforms and cleans up, and how uniform setters pick and convert GL upload calls. Each test
 * fills the recorder's attribute, uniform, error and link-result fields before `link()`, since
 * link reads them. It clears the recorder just before the calls under test, so `rec.calls` holds
 * only those calls.
 */
#include "GfxTestUtils.h"

using namespace tarvo2d;
using namespace tarvo2d::renderer;
using namespace tarvo2d::renderer::testing;

namespace {

// Programs here are initialised with a null device, so Program is tested without DeviceGraphics.
// Each test gets a fresh recorder, and `TearDown` releases every program that `make` created.
class ProgramTest : public ::testing::Test {
protected:
    Program* make(const char* vert = "void main() {}", const char* frag = "void main() {}") {
        auto* p = new Program();
        p->init(nullptr, vert, frag);
        programs.push_back(p);
        return p;
    }
    void TearDown() override {
        for (Program* p : programs) p->release();
    }
    GLRecorder rec;
    std::vector<Program*> programs;
};

// Programs from `init` get consecutive IDs. Before `link` they have no GL handle and a zero key.
TEST_F(ProgramTest, InitTakesSerialNumbers) {
    Program* a = make();
    Program* b = make();
    EXPECT_EQ(b->getID(), a->getID() + 1);
    EXPECT_FALSE(a->isLinked());
    EXPECT_EQ(a->getHandle(), 0u);
    EXPECT_EQ(a->getKey(), 0u);
}

// Array uniforms are stored under the name without the "[0]" suffix, and that stripped name is
// what gets hashed. Non-array uniforms store size -1 and take a single setter, while arrays keep
// their GL size and take an array setter.
TEST_F(ProgramTest, LinkRecordsAttributesAndUniformsWithTheirHashes) {
    rec.attributes = {{"a_position", 1, GL_FLOAT_VEC3, 3}, {"a_uv0", 1, GL_FLOAT_VEC2, 5}};
    rec.uniforms = {{"u_mvp", 1, GL_FLOAT_MAT4, 0}, {"u_colors[0]", 4, GL_FLOAT_VEC4, 7}};
    Program* p = make();
    p->link();
    ASSERT_TRUE(p->isLinked());
    EXPECT_NE(p->getHandle(), 0u);
    ASSERT_EQ(p->getAttributes().size(), 2u);
    EXPECT_EQ(p->getAttributes()[1].name, "a_uv0");
    EXPECT_EQ(p->getAttributes()[1].hashName, ATTR_UV0_HASH);
    EXPECT_EQ(p->getAttributes()[1].location, 5);
    EXPECT_EQ(p->getAttributes()[1].type, static_cast<GLenum>(GL_FLOAT_VEC2));
    ASSERT_EQ(p->getUniforms().size(), 2u);
    const Program::Uniform& mvp = p->getUniforms()[0];
    EXPECT_EQ(mvp.size, -1);
    EXPECT_EQ(mvp.setter, Program::singleSetter(GL_FLOAT_MAT4));
    const Program::Uniform& colors = p->getUniforms()[1];
    EXPECT_EQ(colors.name, "u_colors");
    EXPECT_EQ(colors.hashName, hashName(std::string("u_colors")));
    EXPECT_EQ(colors.size, 4);
    EXPECT_EQ(colors.location, 7);
    EXPECT_EQ(colors.setter, Program::arraySetter(GL_FLOAT_VEC4));
    // The shaders are deleted once linked.
    EXPECT_EQ(rec.callsStartingWith("DeleteShader").size(), 2u);
}

// Count is capped at the uniform's declared size: 6 floats for a size-4 array upload 4. A count of
// 2 with 8 bytes uploads 2.
TEST_F(ProgramTest, ArrayUploadsAtMostItsSize) {
    rec.uniforms = {{"u_weights[0]", 4, GL_FLOAT, 2}};
    Program* p = make();
    p->link();
    const Program::Uniform& u = p->getUniforms()[0];
    const float six[6] = {1, 2, 3, 4, 5, 6};
    rec.clear();
    u.setUniform(six, UniformElementType::FLOAT, 6, sizeof six);
    u.setUniform(six, UniformElementType::FLOAT, 2, 8);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{C("Uniform1fv", 2, 4, six), C("Uniform1fv", 2, 2, six)}));
}

// No upload needs more bytes than given. A vec4 needs 16 bytes but gets 4, so nothing is sent.
// Eight vec2 from 16 bytes gives 16 / 8 = 2 elements, so one Uniform2fv call with count 2 is made.
// A sampler3D has no setter, so nothing is sent for it.
TEST_F(ProgramTest, SetUniformNeverReadsBeyondTheStoredBytes) {
    rec.uniforms = {{"u_color", 1, GL_FLOAT_VEC4, 1}, {"u_list[0]", 8, GL_FLOAT_VEC2, 2},
                    {"u_image", 1, GL_SAMPLER_3D, 3}};
    Program* p = make();
    p->link();
    const float values[4] = {1, 2, 3, 4};
    rec.clear();
    p->getUniforms()[0].setUniform(values, UniformElementType::FLOAT, 1, 4);   // vec4 from 4 bytes
    p->getUniforms()[1].setUniform(values, UniformElementType::FLOAT, 8, 16);  // 8 vec2 from 16 bytes
    p->getUniforms()[2].setUniform(values, UniformElementType::INT, 1, 4);     // no setter
    EXPECT_EQ(rec.calls, (std::vector<std::string>{C("Uniform2fv", 2, 2, values)}));
    EXPECT_EQ(p->getUniforms()[2].setter, nullptr);
}

TEST_F(ProgramTest, SettersConvertBetweenIntAndFloatPerElement) {
    struct Case {
        GLenum type;
        bool array;
        UniformElementType stored;
        std::string expected;
    };
    const int32_t ints[4] = {1, -2, 3, 4};
    const float floats[4] = {2.9f, -2.9f, 0.5f, 1e20f};
    // The first element of the stored array is converted to the uniform's type: int 1 becomes
    // 1.0f, and float 2.9 becomes int 2 for ints, samplers and bools.
    const Case cases[] = {
        {GL_FLOAT, false, UniformElementType::INT, C("Uniform1f", 0, 1.0f)},
        {GL_FLOAT, false, UniformElementType::FLOAT, C("Uniform1f", 0, 2.9f)},
        {GL_INT, false, UniformElementType::FLOAT, C("Uniform1i", 0, 2)},
        {GL_SAMPLER_2D, false, UniformElementType::FLOAT, C("Uniform1i", 0, 2)},
        {GL_SAMPLER_CUBE, false, UniformElementType::INT, C("Uniform1i", 0, 1)},
        {GL_BOOL, false, UniformElementType::INT, C("Uniform1i", 0, 1)},
    };
    for (const Case& c : cases) {
        Program::UniformSetter setter = c.array ? Program::arraySetter(c.type) : Program::singleSetter(c.type);
        ASSERT_NE(setter, nullptr);
        rec.clear();
        setter(0, 1, c.stored == UniformElementType::INT ? static_cast<const void*>(ints) : floats, c.stored);
        EXPECT_EQ(rec.calls, std::vector<std::string>{c.expected}) << c.type;
    }
    // Vector forms convert every element (float to int truncates toward zero, clamped).
    std::vector<GLint> seen;
    // A captureless lambda is needed to convert to the function pointer, so it reaches `seen`
    // through a static pointer. The previous API is restored before asserting, so later calls use
    // the recorder again.
    GLApi api{};
    static std::vector<GLint>* s_seen = nullptr;
    s_seen = &seen;
    api.Uniform4iv = [](GLint, GLsizei, const GLint* v) { s_seen->assign(v, v + 4); };
    GLApi previous = setGLApi(api);
    Program::singleSetter(GL_INT_VEC4)(0, 1, floats, UniformElementType::FLOAT);
    setGLApi(previous);
    // 2.9 and -2.9 truncate to 2 and -2, 0.5 truncates to 0, and 1e20 clamps to the largest GLint.
    EXPECT_EQ(seen, (std::vector<GLint>{2, -2, 0, 2147483647}));
}

TEST_F(ProgramTest, SetterTablesHoldTheSeventeenTypes) {
    const GLenum types[] = {GL_INT, GL_BOOL, GL_SAMPLER_2D, GL_SAMPLER_CUBE, GL_FLOAT,
                            GL_FLOAT_VEC2, GL_FLOAT_VEC3, GL_FLOAT_VEC4, GL_INT_VEC2, GL_INT_VEC3,
                            GL_INT_VEC4, GL_BOOL_VEC2, GL_BOOL_VEC3, GL_BOOL_VEC4, GL_FLOAT_MAT2,
                            GL_FLOAT_MAT3, GL_FLOAT_MAT4};
    for (GLenum t : types) {
        EXPECT_NE(Program::singleSetter(t), nullptr) << t;
        EXPECT_NE(Program::arraySetter(t), nullptr) << t;
    }
    EXPECT_EQ(Program::singleSetter(GL_DOUBLE), nullptr);
    const float m[16] = {};
    rec.clear();
    // Matrix setters pass transpose false (0) after location and count.
    Program::arraySetter(GL_FLOAT_MAT3)(4, 1, m, UniformElementType::FLOAT);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{C("UniformMatrix3fv", 4, 1, 0, m)}));
}

// The second link compiles nothing, so the two compiles are the vertex and fragment shaders from
// the first link.
TEST_F(ProgramTest, LinkingTwiceCompilesOnce) {
    Program* p = make();
    p->link();
    p->link();
    EXPECT_EQ(rec.callsStartingWith("CompileShader").size(), 2u);
}

// Compilation stops at the broken vertex shader: one compile, no program object, and the failed
// shader is deleted. The log shows the source, then the compiler's message.
TEST_F(ProgramTest, FailedVertexCompileStopsBeforeTheFragmentShader) {
    Program* p = make("#error broken", "void main() {}");
    ScopedLogCapture log;
    p->link();
    EXPECT_FALSE(p->isLinked());
    EXPECT_EQ(rec.callsStartingWith("CompileShader").size(), 1u);
    EXPECT_EQ(rec.callsStartingWith("CreateProgram").size(), 0u);
    // The failed shader object is deleted.
    EXPECT_EQ(rec.callsStartingWith("DeleteShader").size(), 1u);
    EXPECT_EQ(log.out(),
              "E/renderer (86): ERROR: Failed to compile shader:\n#error broken\n"
              "E/renderer (89): fake compile error\n");
}

// Both the compiled vertex shader and the failed fragment shader are deleted.
TEST_F(ProgramTest, FailedFragmentCompileDeletesBothShaders) {
    Program* p = make("void main() {}", "#error broken");
    ScopedLogCapture log;
    p->link();
    EXPECT_FALSE(p->isLinked());
    EXPECT_EQ(rec.callsStartingWith("DeleteShader").size(), 2u);
}

// A failed link deletes the program object and resets the handle to 0, so a later link can start
// over and succeed.
TEST_F(ProgramTest, LinkFailureIsLoggedAndCanBeRepeated) {
    rec.linkSucceeds = false;
    Program* p = make();
    {
        ScopedLogCapture log;
        p->link();
        const std::string out = log.out();
        // `rfind(…, 0) == 0` checks that the log starts with this prefix.
        EXPECT_EQ(out.rfind("E/renderer (293): ERROR: Failed to link program: ", 0), 0u);
        EXPECT_NE(out.find("E/renderer (295): fake link error\n"), std::string::npos);
    }
    EXPECT_FALSE(p->isLinked());
    EXPECT_EQ(p->getHandle(), 0u);
    EXPECT_EQ(rec.callsStartingWith("DeleteProgram").size(), 1u);
    rec.linkSucceeds = true;
    p->link();
    EXPECT_TRUE(p->isLinked());
}

TEST_F(ProgramTest, GLErrorAfterALocationQueryIsLogged) {
    rec.uniforms = {{"u_a", 1, GL_FLOAT, 0}, {"u_b", 1, GL_FLOAT, 1}};
    // The queued error is returned by the first error check after the first location query. That
    // error is logged with the uniform name "u_a", and link still records both uniforms.
    rec.errors = {GL_INVALID_OPERATION};
    Program* p = make();
    ScopedLogCapture log;
    p->link();
    EXPECT_EQ(log.out(), "E/renderer (371): error: 0x502  uniformName: u_a\n");
    EXPECT_EQ(p->getUniforms().size(), 2u);
}

}  // namespace
