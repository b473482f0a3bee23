// The GLSL ES -> GLSL 1.20 source rewrite (version line and precision edits).
#include <gtest/gtest.h>

#include "scripting/js-bindings/manual/jsb_webgl_manual.h"

#include <string>

namespace {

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

}  // namespace
