// The GLSL ES -> GLSL 1.20 source rewrite (version line and precision edits)
// and the scan for words of the other shader stage.
#include <gtest/gtest.h>

#include "scripting/js-bindings/manual/jsb_webgl_manual.h"

#include <string>

namespace {

using tarvo2d::webgl::findOtherStageWord;
using tarvo2d::webgl::rewriteShaderSource;

struct RewriteCase {
    const char* name;
    std::string in;
    std::string out;
};

TEST(ShaderRewrite, Table) {
    const RewriteCase cases[] = {
        {"default precision removed, version added", "precision highp float;\nuniform lowp vec4 c;",
         "#version 120\n\nuniform vec4 c;"},
        {"no line feed: no version line", "void main(){}", "void main(){}"},
        {"own version line kept", "#version 100\nprecision mediump float;\nvoid main(){}",
         "#version 100\n\nvoid main(){}"},
        {"qualifier at the very start stays", "lowp vec4 a; ", "lowp vec4 a; "},
        {"after the version line it is no longer at the start (the match takes the line feed)", "lowp vec4 a;\n",
         "#version 120 vec4 a;\n"},
        {"two qualifiers separated by one space: only the first goes", "x\n lowp mediump y",
         "#version 120\nx\n mediump y"},
        {"statement without semicolon on its line stays (its qualifier goes)", "precision highp float\n;\n",
         "#version 120\nprecision float\n;\n"},
        {"precision without qualifier stays", "precision foo;\n", "#version 120\nprecision foo;\n"},
        {"tab-separated qualifier", "a\n\thighp\tvec2 v;", "#version 120\na\n vec2 v;"},
        {"qualifier at end of text stays", "a\n lowp", "#version 120\na\n lowp"},
        {"word containing a qualifier stays", "a\n xlowp y;", "#version 120\na\n xlowp y;"},
        {"several statements", "precision lowp float;precision highp int;\nvoid main(){}",
         "#version 120\n\nvoid main(){}"},
        {"empty", "", ""},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rewriteShaderSource(c.in), c.out);
    }
}

// A large source is rewritten by a linear scan (a backtracking regular
// expression would overflow the stack here).
TEST(ShaderRewrite, LargeSourceStaysLinear) {
    std::string big = "precision highp float;\n";
    std::string expected = "#version 120\n\n";
    for (int i = 0; i < 200000; ++i) {
        big += "uniform lowp vec4 u;\n";
        expected += "uniform vec4 u;\n";
    }
    big += std::string(1 << 20, 'x');
    expected += std::string(1 << 20, 'x');
    EXPECT_EQ(rewriteShaderSource(big), expected);
}

struct StageCase {
    const char* name;
    GLenum type;
    std::string source;
    const char* word;  // null: no match
    int line;
};

// One source shared by both stages, the stage chosen by a define the game
// puts in front of it.
const std::string kShared =
    "#ifdef VERTEX\n"
    "attribute vec2 p;\n"
    "void main() { gl_Position = vec4(p, 0.0, 1.0); }\n"
    "#else\n"
    "void main() { gl_FragColor = vec4(1.0); }\n"
    "#endif\n";
const std::string kChain = "#if defined(VERTEX)\nv\n#elif defined FRAGMENT\ngl_FragColor\n#else\ngl_FragCoord\n#endif\n";

template <size_t N>
void check(const StageCase (&cases)[N]) {
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string word = "unset";
        int line = -1;
        const bool found = findOtherStageWord(c.type, c.source, &word, &line);
        EXPECT_EQ(found, c.word != nullptr);
        if (c.word != nullptr) {
            EXPECT_EQ(word, c.word);
            EXPECT_EQ(line, c.line);
        }
    }
}

TEST(ShaderStageWords, Table) {
    const GLenum kV = GL_VERTEX_SHADER;
    const GLenum kF = GL_FRAGMENT_SHADER;
    const StageCase cases[] = {
        {"vertex: gl_FragColor", kV, "void main() { gl_FragColor = c; }", "gl_FragColor", 1},
        {"vertex: gl_FragData", kV, "x\ny\n gl_FragData[0] = c;", "gl_FragData", 3},
        {"vertex: gl_FragCoord", kV, "v = gl_FragCoord;", "gl_FragCoord", 1},
        {"vertex: gl_FrontFacing", kV, "b=gl_FrontFacing;", "gl_FrontFacing", 1},
        {"vertex: gl_PointCoord", kV, "(gl_PointCoord)", "gl_PointCoord", 1},
        {"vertex: discard", kV, "if (a) discard;", "discard", 1},
        {"fragment: gl_Position", kF, "gl_Position = p;", "gl_Position", 1},
        {"fragment: gl_PointSize", kF, "gl_PointSize=1.0;", "gl_PointSize", 1},
        {"fragment: attribute", kF, "attribute vec4 a;", "attribute", 1},
        {"the first word found is named", kF, "attribute a;\ngl_Position = p;", "attribute", 1},
        {"own stage: vertex", kV, "attribute vec4 a; void main() { gl_Position = a; gl_PointSize = 1.0; }",
         nullptr, 0},
        {"own stage: fragment", kF, "void main() { if (gl_FrontFacing) discard; gl_FragColor = gl_FragCoord; }",
         nullptr, 0},
        {"longer identifiers", kV, "gl_FragColorX _discard discard_ discard2 my_gl_FragColor gl_FragColo", nullptr, 0},
        {"line comment", kV, "// gl_FragColor\nvoid main() {}", nullptr, 0},
        {"line comment at the end", kV, "void main() {} // discard", nullptr, 0},
        {"block comment across lines", kV, "/* discard\n gl_FragColor */\nx", nullptr, 0},
        {"unterminated block comment", kV, "/* discard", nullptr, 0},
        {"word after a block comment, line counted through it", kV, "/* a\nb */ discard", "discard", 2},
        {"word after a line comment", kV, "// x\n\ndiscard", "discard", 3},
        {"a slash is no comment", kV, "a / discard", "discard", 1},
        {"macro body counts", kF, "#define P gl_Position\n", "gl_Position", 1},
        {"number suffix is no word", kV, "float x = 1e5; int y = 0x1F;", nullptr, 0},
        {"unknown stage matches nothing", GL_GEOMETRY_SHADER, "discard gl_Position", nullptr, 0},
        {"empty", kV, "", nullptr, 0},
        // Only words in lines the preprocessor keeps count; what the scan
        // cannot decide counts as kept.
        // Shared sources.
        {"shared: vertex half", kV, "#define VERTEX\n" + kShared, nullptr, 0},
        {"shared: fragment half", kF, "#define FRAGMENT\n" + kShared, nullptr, 0},
        {"shared, no define: vertex gets the fragment half", kV, kShared, "gl_FragColor", 5},
        {"shared, vertex define in a fragment shader", kF, "#define VERTEX\n" + kShared, "attribute", 3},
        {"#ifndef of a defined name", kV, "#define VERTEX\n#ifndef VERTEX\ndiscard;\n#endif\n", nullptr, 0},
        {"#ifndef of an undefined name", kV, "#ifndef VERTEX\ndiscard;\n#endif\n", "discard", 2},
        {"#if defined(): first branch", kV, "#define VERTEX\n" + kChain, nullptr, 0},
        {"#elif defined NAME", kV, "#define FRAGMENT\n" + kChain, "gl_FragColor", 5},
        {"#else after #if and #elif", kV, kChain, "gl_FragCoord", 6},
        {"#elif after a taken branch is off", kV, "#if 1\n#elif 1\ndiscard\n#else\ndiscard\n#endif\n", nullptr, 0},
        {"directive spacing", kV, "  #  define VERTEX\n\t#\tifndef\tVERTEX \ndiscard\n #endif\n", nullptr, 0},
        {"comments around a directive", kV, "/* c */ #define V // x\n#ifndef V /* y */\ndiscard\n#endif\n", nullptr, 0},
        {"a block comment continues the directive", kV, "#if 0 /*\n*/ || 1\ndiscard\n#endif\n", "discard", 3},
        {"'#' not at the start of a line", kV, "x # if 0\ndiscard\n", "discard", 2},
        {"CRLF lines", kV, "#define V\r\n#ifndef V\r\ndiscard\r\n#endif\r\ndiscard", "discard", 5},
        {"CR lines", kV, "#if 0\rdiscard\r#endif\rgl_FragColor", "gl_FragColor", 4},
        // Nesting.
        {"nested, taken inside taken", kV, "#define A\n#ifdef A\n#ifdef B\ndiscard\n#else\nx\n#endif\n#else\ngl_FragColor\n#endif\ngl_FragData",
         "gl_FragData", 11},
        {"nested #else inside an off branch stays off", kV, "#define A\n#ifdef B\n#ifdef A\nx\n#else\ndiscard\n#endif\n#endif\n",
         nullptr, 0},
        {"nested, word in the inner taken branch", kV, "#if 1\n#if 0\n#elif 2 > 1\ndiscard\n#endif\n#endif\n", "discard", 4},
        // #undef, and defines only in kept lines.
        {"#undef", kV, "#define V\n#undef V\n#ifdef V\nx\n#else\ndiscard\n#endif\n", "discard", 6},
        {"#undef of another name", kV, "#define V\n#undef W\n#ifndef V\ndiscard\n#endif\n", nullptr, 0},
        {"a define in an off branch", kV, "#if 0\n#define V\n#endif\n#ifdef V\ndiscard\n#endif\n", nullptr, 0},
        {"function-like macro is defined", kV, "#define F(x) x\n#ifndef F\ndiscard\n#endif\n", nullptr, 0},
        // Expressions.
        {"arithmetic and macros", kV,
         "#define N 3\n#define M (N*2+1)\n"
         "#if M == 7 && (N << 2) == 12 && 0x10 == 16 && 0XfF == 255 && 010 == 8 && -N == ~2 && !0 && 7 % 4 == 3 && "
         "(5 ^ 1) == 4 && (6 & 3 | 8) == 10 && N >= 3 && N <= 3 && N != 4 && N > 2 && N < 4 && 10 / 3 == 3 && "
         "+1 == 1 && 64 >> 3 == 8 && (1 || 0) == 1 && (2 && 0) == 0 && -7 / 2 == -3\nx\n#else\ndiscard\n#endif\n",
         nullptr, 0},
        {"arithmetic: false", kV, "#define N 3\n#define M (N*2+1)\n#if M == 8\nx\n#else\ndiscard\n#endif\n", "discard", 6},
        {"precedence: * before + before <<, == before &&", kV, "#if 1 + 2 * 3 == 7 && 1 << 2 + 1 == 8 && (1 | 2 ^ 3 & 1) == 3\n#else\ndiscard\n#endif\n",
         nullptr, 0},
        {"a macro body is put in as it stands", kV, "#define S 1+1\n#if S*2 == 3\n#else\ndiscard\n#endif\n", nullptr, 0},
        {"a macro naming a macro", kV, "#define A B\n#define B 0\n#if A\ndiscard\n#endif\n", nullptr, 0},
        {"__LINE__ and __FILE__", kV, "\n#if __LINE__ == 2 && __FILE__ == 0 && defined(__LINE__)\n#else\ndiscard\n#endif\n", nullptr, 0},
        {"short cut of && over an unknown name", kV, "#if 0 && UNKNOWN\ndiscard\n#endif\n", nullptr, 0},
        {"short cut of || over an unknown name", kV, "#if 1 || UNKNOWN\n#else\ndiscard\n#endif\n", nullptr, 0},
        // Names the desktop compiler defines otherwise than WebGL: undecided.
        {"GL_ES around the own stage", kV,
         "#ifdef GL_ES\nprecision mediump float;\n#endif\n#define VERTEX\n" + kShared, nullptr, 0},
        {"#ifndef GL_ES", kV, "#ifndef GL_ES\ndiscard\n#endif\n", "discard", 2},
        {"#ifdef GL_ES", kV, "#ifdef GL_ES\ndiscard\n#endif\n", "discard", 2},
        {"__VERSION__", kV, "#if __VERSION__ == 120\ndiscard\n#endif\n", "discard", 2},
        {"GL_FRAGMENT_PRECISION_HIGH", kF, "#ifdef GL_FRAGMENT_PRECISION_HIGH\n#else\ngl_Position\n#endif\n", "gl_Position", 3},
        {"an extension name", kV, "#if defined(GL_OES_standard_derivatives)\ndiscard\n#endif\n", "discard", 2},
        {"defining GL_ES changes nothing", kV, "#define GL_ES 1\n#if !GL_ES\ndiscard\n#endif\n", "discard", 3},
        // Undecidable: every branch counts.
        {"an identifier that is no macro", kV, "#if UNKNOWN\nx\n#else\ndiscard\n#endif\n", "discard", 4},
        {"division by zero", kV, "#if 1/0\ndiscard\n#endif\n", "discard", 2},
        {"remainder by zero", kV, "#if 1%0\ndiscard\n#endif\n", "discard", 2},
        {"syntax error", kV, "#if (1\ndiscard\n#endif\n", "discard", 2},
        {"trailing tokens", kV, "#if 0 0\ndiscard\n#endif\n", "discard", 2},
        {"empty #if", kV, "#if\ndiscard\n#endif\n", "discard", 2},
        {"no ternary in GLSL ES", kV, "#if 1 ? 0 : 0\ndiscard\n#endif\n", "discard", 2},
        {"a number with a suffix", kV, "#if 1u == 2u\ndiscard\n#endif\n", "discard", 2},
        {"a number beyond 32 bits", kV, "#if 4294967296 == 0\ndiscard\n#endif\n", "discard", 2},
        {"overflow", kV, "#if 2147483647 + 1 < 0\ndiscard\n#endif\n", "discard", 2},
        {"a shift too far", kV, "#if (1 << 40) == 0\ndiscard\n#endif\n", "discard", 2},
        {"a function-like macro in #if", kV, "#define F(x) x\n#if F(0)\ndiscard\n#endif\n", "discard", 3},
        {"an empty macro in #if", kV, "#define E\n#if E\ndiscard\n#endif\n", "discard", 3},
        {"a macro cycle", kV, "#define A B\n#define B A\n#if A\n#else\ndiscard\n#endif\n", "discard", 5},
        {"defined without a name", kV, "#if defined\ndiscard\n#endif\n", "discard", 2},
        {"#ifdef without a name", kV, "#ifdef\ndiscard\n#endif\n", "discard", 2},
        {"undecided #if, then #elif: both count", kV, "#if UNKNOWN\ny\n#elif 1\ndiscard\n#endif\n", "discard", 4},
        {"undecided #if, then #else counts", kV, "#if UNKNOWN\ny\n#elif 0\ndiscard\n#else\ngl_FragColor\n#endif\n",
         "gl_FragColor", 6},
        {"undecided #elif, then #else counts", kV, "#if 0\n#elif UNKNOWN\n#else\ndiscard\n#endif\n", "discard", 4},
        {"a define in an undecided branch", kV, "#if UNKNOWN\n#define V\n#endif\n#ifndef V\ndiscard\n#endif\n", "discard", 5},
        {"an undef in an undecided branch", kV, "#define V\n#if UNKNOWN\n#undef V\n#endif\n#ifndef V\ndiscard\n#endif\n",
         "discard", 6},
        {"a backslash may join lines for the driver", kV, "#define V\n#ifdef V // \\\n#else\ndiscard\n#endif\n", "discard", 4},
        {"a word split by a line join", kV, "#if 1\ngl_FragCo\\\nlor = c;\n#endif\n", "gl_FragColor", 2},
        {"a comment ended by a line join", kV, "/* *\\ \r\n/ discard */\n", "discard", 1},
        {"a directive continued by a line join", kV, "#if 0 \\\n|| 1\ngl_FragData\n#endif\n", "gl_FragData", 3},
        {"a backslash that ends no line", kV, "// a\\b\n#if 0\ndiscard\n#endif\n", nullptr, 0},
        {"lines before the first backslash are followed", kV, "#if 0\ndiscard\n#endif\n// \\\n", nullptr, 0},
        // Where the words are.
        {"word in an #if 0 block", kV, "#if 0\ngl_FragColor\n#endif\n", nullptr, 0},
        {"word after #endif", kV, "#if 0\nx\n#endif\ndiscard", "discard", 4},
        {"word in a #define body", kF, "#define P gl_Position\n#undef P\n", "gl_Position", 1},
        {"word in a #define body in an off branch", kF, "#if 0\n#define P gl_Position\n#endif\n", nullptr, 0},
        {"word in a taken branch", kF, "#if 1\ngl_PointSize\n#endif\n", "gl_PointSize", 2},
    };
    check(cases);
}

// Hostile sources: deep nesting past the bound counts as kept; long or
// deep expressions and macros multiplying themselves are bounded.
TEST(ShaderStageWords, HostileConditionalsStayBounded) {
    struct Hostile {
        const char* name;
        std::string source;
        bool found;
    };
    const auto repeat = [](const std::string& text, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            out += text;
        }
        return out;
    };
    std::string doubling = "#define A0 1\n";
    for (int i = 1; i <= 60; ++i) {
        doubling += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + "+A" + std::to_string(i - 1) + "\n";
    }
    const Hostile cases[] = {
        {"nesting within the bound", repeat("#if 1\n", 50) + "#if 0\ndiscard\n#endif\n" + repeat("#endif\n", 50), false},
        {"nesting past the bound", repeat("#if 1\n", 20000) + "#if 0\ndiscard\n#endif\n" + repeat("#endif\n", 20000), true},
        {"nesting past the bound inside an off branch", "#if 0\n" + repeat("#if 1\n", 20000) + "discard\n" +
                                                            repeat("#endif\n", 20001),
         false},
        {"nesting past the bound, closed again", repeat("#if 1\n", 20000) + repeat("#endif\n", 20000) + "#if 0\ndiscard\n#endif\n",
         false},
        {"a long sum", "#if " + repeat("1+", 50000) + "1 == 50001\n#else\ndiscard\n#endif\n", false},
        {"deep parentheses", "#if " + repeat("(", 20000) + "0" + repeat(")", 20000) + "\ndiscard\n#endif\n", true},
        {"a long chain of unary operators", "#if " + repeat("!!", 20000) + "0\ndiscard\n#endif\n", true},
        {"a macro doubling itself", doubling + "#if A60 == 0\ndiscard\n#endif\n", true},
        {"many joined lines", repeat("x \\\n", 20000) + "#if 0\ndiscard\n#endif\n", true},
        {"a few expansions", doubling + repeat("#if A4 == 0\n#endif\n", 100) + "#if 0\ndiscard\n#endif\n", false},
        {"expansions past the bound", doubling + repeat("#if A12 == 0\n#endif\n", 20000) + "#if 0\ndiscard\n#endif\n",
         true},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        std::string word;
        int line = 0;
        EXPECT_EQ(findOtherStageWord(GL_VERTEX_SHADER, c.source, &word, &line), c.found);
    }
}


// A large source without any match is scanned in linear time.
TEST(ShaderStageWords, LargeSourceStaysLinear) {
    std::string big;
    for (int i = 0; i < 50000; ++i) {
        big += "/* gl_FragColor */ float gl_FragColorA = 1.0; // discard\n";
    }
    big += "discard";
    std::string word;
    int line = 0;
    EXPECT_TRUE(findOtherStageWord(GL_VERTEX_SHADER, big, &word, &line));
    EXPECT_EQ(word, "discard");
    EXPECT_EQ(line, 50001);
}

}  // namespace
