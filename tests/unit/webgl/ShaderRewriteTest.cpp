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
        {"switched-off #if still counts", kV, "#if 0\ngl_FragColor\n#endif\n", "gl_FragColor", 2},
        {"macro body counts", kF, "#define P gl_Position\n", "gl_Position", 1},
        {"number suffix is no word", kV, "float x = 1e5; int y = 0x1F;", nullptr, 0},
        {"unknown stage matches nothing", GL_GEOMETRY_SHADER, "discard gl_Position", nullptr, 0},
        {"empty", kV, "", nullptr, 0},
    };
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
