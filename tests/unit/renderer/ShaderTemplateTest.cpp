// Template text steps of the program library: precision stripping, the
// define block, numeric define substitution and loop unrolling.
#include "platform/Log.h"
#include "renderer/core/ProgramLib.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarvo2d;
using namespace tarvo2d::renderer;
namespace st = tarvo2d::renderer::shader_template;

namespace {

struct TextCase {
    const char* name;
    std::string in;
    std::string out;
};

}  // namespace

TEST(ShaderTemplate, StripPrecisionTable) {
    const TextCase cases[] = {
        {"statement", "precision highp float;\nvoid main(){}", "\nvoid main(){}"},
        {"statement with tabs", "precision\t mediump int;x", "x"},
        {"qualifier", "uniform lowp vec4 c;", "uniform vec4 c;"},
        {"qualifier then newline", "varying mediump\nvec2 uv;", "varying vec2 uv;"},
        {"two qualifiers", "highp vec2 a; lowp float b;", "vec2 a; float b;"},
        {"statement needs its semicolon on the line", "precision highp float\n;", "precision float\n;"},
        {"qualifier inside an identifier is kept", "float myhighp = 1.0; vec2 lowpx;",
         "float myhighp = 1.0; vec2 lowpx;"},
        {"qualifier without white space after it", "highp;", "highp;"},
        {"no precision at all", "void main() { gl_FragColor = vec4(1); }",
         "void main() { gl_FragColor = vec4(1); }"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(st::stripPrecision(c.in), c.out) << c.name;
    }
}

TEST(ShaderTemplate, DefineBlockChildWinsAndBooleansAreDigits) {
    DefineMap root{{"A", Value(1)}, {"B", Value(true)}, {"S", Value("7")}};
    DefineMap child{{"A", Value(5)}, {"C", Value(false)}};
    const DefineList list{&root, &child};
    // Child map first (name order), then the root's names not seen yet.
    EXPECT_EQ(st::buildDefineBlock(list),
              "#define A 5\n#define C 0\n#define B 1\n#define S 7\n");
    EXPECT_EQ(st::buildDefineBlock({}), "");
}

TEST(ShaderTemplate, SubstitutionTable) {
    DefineMap root{{"N", Value(3)}, {"FLAG", Value(true)}, {"STR", Value("7")}, {"U", Value(9u)}};
    DefineMap child{{"N", Value(4)}};
    const DefineList list{&root, &child};
    const TextCase cases[] = {
        {"integer replaced, child wins", "for (int i = 0; i < N; ++i)", "for (int i = 0; i < 4; ++i)"},
        {"unsigned replaced", "x = U;", "x = 9;"},
        {"booleans are not substituted", "#if FLAG", "#if FLAG"},
        {"string values are not substituted", "y = STR;", "y = STR;"},
        {"only whole identifiers", "NN + N_2 + aN + N", "NN + N_2 + aN + 4"},
        {"at both ends", "N", "4"},
        {"range end", "range(0, N)", "range(0, 4)"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(st::substituteDefines(c.in, list), c.out) << c.name;
    }
    // The name is text, never a pattern.
    DefineMap pattern{{".*", Value(1)}, {"A+", Value(2)}};
    const DefineList patterns{&pattern};
    EXPECT_EQ(st::substituteDefines("AAA .x", patterns), "AAA .x");
}

TEST(ShaderTemplate, UnrollTable) {
    const TextCase cases[] = {
        {"no pragma", "void main() {}", "void main() {}"},
        {"three iterations", "#pragma for i in range(1, 4)\nx{i};\n#pragma endFor",
         "\nx1;\n\nx2;\n\nx3;\n"},
        {"empty range", "a#pragma for i in range(2, 2) body #pragma endForb", "ab"},
        {"reversed range", "#pragma for i in range(5, 1)X#pragma endFor", ""},
        {"spaces inside the parentheses", "#pragma for k in range( 0 ,  2 )[{k}]#pragma endFor",
         "[0][1]"},
        {"two loops", "#pragma for i in range(0, 2){i}#pragma endFor-#pragma for j in range(0, 1)<{j}>#pragma endFor",
         "01-<0>"},
        {"other variable in braces kept", "#pragma for i in range(0, 2){j}{i}#pragma endFor",
         "{j}0{j}1"},
        {"missing endFor is left alone", "#pragma for i in range(0, 2) x", "#pragma for i in range(0, 2) x"},
        {"malformed header left alone", "#pragma for i in range(a, 2)x#pragma endFor",
         "#pragma for i in range(a, 2)x#pragma endFor"},
        {"loops do not nest",
         "#pragma for i in range(0, 2)A#pragma for j in range(0, 2)B#pragma endFor C#pragma endFor",
         "A#pragma for j in range(0, 2)BA#pragma for j in range(0, 2)B C#pragma endFor"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(st::unrollLoops(c.in), c.out) << c.name;
    }
}

TEST(ShaderTemplate, HugeOrOverflowingRangesAreRefusedWithTheMessage) {
    const std::string message =
        "E/renderer (139): Unroll For Loops Error: begin and end of range must be an int num.\n";
    const char* sources[] = {
        "#pragma for i in range(0, 99999999999999999999)x#pragma endFor",
        "#pragma for i in range(0, 2147483647)x#pragma endFor",
        "#pragma for i in range(0, 5000)x#pragma endFor",
    };
    for (const char* source : sources) {
        ScopedLogCapture log;
        EXPECT_EQ(st::unrollLoops(source), "") << source;
        EXPECT_EQ(log.out(), message) << source;
    }
    // At the cap itself the loop expands.
    ScopedLogCapture log;
    const std::string at = st::unrollLoops("#pragma for i in range(0, 4096)x#pragma endFor");
    EXPECT_EQ(at, std::string(4096, 'x'));
    EXPECT_EQ(log.out(), "");
}

TEST(ShaderTemplate, TheByteCapCountsEachMarkerAsTheNumberWrittenForIt) {
    // 4096 iterations of ten-digit numbers: a body of 400 markers and 96
    // other bytes writes 4096 bytes a turn, 16 MiB in all, the cap itself;
    // one more byte of body is over it, though the body is only 1297 bytes.
    const auto source = [](size_t literal) {
        std::string body(literal, 'x');
        for (int i = 0; i < 400; ++i) body += "{i}";
        return "#pragma for i in range(1000000000, 1000004096)" + body + "#pragma endFor";
    };
    ScopedLogCapture log;
    const std::string at = st::unrollLoops(source(96));
    EXPECT_EQ(at.size(), st::kMaxUnrolledBytes);
    EXPECT_EQ(at.compare(0, 106, std::string(96, 'x') + "1000000000"), 0);
    EXPECT_EQ(at.compare(at.size() - 10, 10, "1000004095"), 0);
    EXPECT_EQ(log.out(), "");
    EXPECT_EQ(st::unrollLoops(source(97)), "");
    EXPECT_NE(log.out().find("Unroll For Loops Error"), std::string::npos);

    // Numbers of growing width: 0..4095 written in a loop of one marker.
    std::string expected;
    for (int n = 0; n < 4096; ++n) expected += std::to_string(n) + ";";
    EXPECT_EQ(st::unrollLoops("#pragma for k in range(0, 4096){k};#pragma endFor"), expected);
}

TEST(ShaderTemplate, LargeBodiesAndManyLoopsStayLinear) {
    // A body of 4 MiB repeated 3 times, and 20000 loops in one source: a
    // backtracking regular expression would exhaust the stack on these.
    const std::string body(4u << 20, 'a');
    const std::string big = "#pragma for i in range(0, 3)" + body + "#pragma endFor";
    const std::string out = st::unrollLoops(big);
    EXPECT_EQ(out.size(), body.size() * 3);

    std::string many;
    for (int i = 0; i < 20000; ++i) many += "#pragma for v in range(0, 1){v}#pragma endFor";
    EXPECT_EQ(st::unrollLoops(many), std::string(20000, '0'));

    // Output beyond the byte cap is refused rather than allocated.
    ScopedLogCapture log;
    const std::string huge = "#pragma for i in range(0, 4000)" + body + "#pragma endFor";
    EXPECT_EQ(st::unrollLoops(huge), "");
    EXPECT_NE(log.out().find("Unroll For Loops Error"), std::string::npos);

    // The cap counts the whole output: the third of three 6 MiB loops is refused.
    const std::string six(2u << 20, 'b');
    std::string three;
    for (int i = 0; i < 3; ++i) three += "#pragma for i in range(0, 3)" + six + "#pragma endFor";
    ScopedLogCapture capped;
    EXPECT_EQ(st::unrollLoops(three).size(), 2 * 3 * six.size());
    EXPECT_NE(capped.out().find("Unroll For Loops Error"), std::string::npos);

    // Stripping and substitution of a large source.
    const std::string source = std::string(2u << 20, ' ') + "highp N";
    DefineMap defines{{"N", Value(2)}};
    EXPECT_EQ(st::substituteDefines(st::stripPrecision(source), {&defines}),
              std::string(2u << 20, ' ') + "2");
}
