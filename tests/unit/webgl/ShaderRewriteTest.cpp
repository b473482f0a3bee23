// The GLSL ES -> GLSL 1.20 source rewrite (version line and precision edits).
#include <gtest/gtest.h>

#include "scripting/js-bindings/manual/jsb_webgl_manual.h"

#include <initializer_list>
#include <string>

namespace {

using tarvo2d::webgl::rewriteShaderSource;

struct RewriteCase {
    const char* name;
    std::string in;
    std::string out;
};

// Each case rewritten; a failure names its case.
void expectRewrites(std::initializer_list<RewriteCase> cases) {
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rewriteShaderSource(c.in), c.out);
    }
}

TEST(ShaderRewrite, Table) {
    expectRewrites({
        {"default precision removed, version added", "precision highp float;\nuniform lowp vec4 c;",
         "#version 120\n\nuniform vec4 c;"},
        {"no line feed: no version line", "void main(){}", "void main(){}"},
        {"own desktop version line kept", "#version 120\nprecision mediump float;\nvoid main(){}",
         "#version 120\n\nvoid main(){}"},
        {"any other desktop version kept as it stands", "#version 130 \nprecision lowp float;\nx\n",
         "#version 130 \n\nx\n"},
        {"a desktop version after a comment: no second version line", "// c\n#version 120\nlowp float x;\n",
         "// c\n#version 120\nfloat x;\n"},
        {"a first-line comment naming #version is no directive", "// needs #version 100\nvoid main(){}",
         "#version 120\n// needs #version 100\nvoid main(){}"},
        {"a directive after code is no version of the text", "void f();\n#version 100\n",
         "#version 120\nvoid f();\n#version 100\n"},
        {"qualifier at the very start", "lowp vec4 a; ", "vec4 a; "},
        {"qualifier at the start of the first line, after the version line", "lowp vec4 a;\n",
         "#version 120\nvec4 a;\n"},
        {"two qualifiers separated by one space", "x\n lowp mediump y", "#version 120\nx\n y"},
        {"statement without semicolon on its line stays (its qualifier goes)", "precision highp float\n;\n",
         "#version 120\nprecision float\n;\n"},
        {"precision without qualifier stays", "precision foo;\n", "#version 120\nprecision foo;\n"},
        {"tab-separated qualifier", "a\n\thighp\tvec2 v;", "#version 120\na\n vec2 v;"},
        {"qualifier at end of text", "a\n lowp", "#version 120\na\n "},
        {"word containing a qualifier stays", "a\n xlowp y;", "#version 120\na\n xlowp y;"},
        {"several statements", "precision lowp float;precision highp int;\nvoid main(){}",
         "#version 120\n\nvoid main(){}"},
        {"empty", "", ""},
    });
}

// A precision qualifier goes wherever it stands as a word (GLSL 1.20
// reserves them), and the text keeps its lines: a declaration that starts a
// line never joins the line before it, a comment or a directive, and a
// precision statement written over lines leaves them.
TEST(ShaderRewrite, QualifiersGoAndLinesStay) {
    expectRewrites({
        {"at the start of a line after a comment", "// rand\nhighp float rand(vec2 uv);\n",
         "#version 120\n// rand\nfloat rand(vec2 uv);\n"},
        {"at the start of a line after a directive", "#define ONE 1.0\nmediump float x;\n",
         "#version 120\n#define ONE 1.0\nfloat x;\n"},
        {"CR LF lines", "#define A\r\nlowp float x;\r\n", "#version 120\n#define A\r\nfloat x;\r\n"},
        {"a precision statement over lines", "precision\n  highp float;\nvoid main(){}\n",
         "#version 120\n\n\nvoid main(){}\n"},
        {"alone on its line", "uniform\nlowp\nvec4 c;\n", "#version 120\nuniform\n\nvec4 c;\n"},
        {"right after a parenthesis and a comma", "float f(highp float a,mediump vec2 b);\n",
         "#version 120\nfloat f(float a,vec2 b);\n"},
        {"in a loop header", "for (highp int i = 0;;) {}\n", "#version 120\nfor (int i = 0;;) {}\n"},
        {"in a macro", "#define P highp\nP float x;\n", "#version 120\n#define P \nP float x;\n"},
        {"between tabs, one space stays", "x\tlowp\ty\n", "#version 120\nx y\n"},
        {"words holding one stay", "lowpass _highp highp2 mediump_x\n", "#version 120\nlowpass _highp highp2 mediump_x\n"},
        {"a macro name stays, so a text may define the words away",
         "#ifndef GL_ES\n#define lowp\n#  define\tmediump\n#undef highp\n#endif\nuniform lowp vec4 c;\n",
         "#version 120\n#ifndef GL_ES\n#define lowp\n#  define\tmediump\n#undef highp\n#endif\nuniform vec4 c;\n"},
        {"names of #ifdef, #ifndef and defined stay",
         "#ifdef highp\n#if defined( lowp ) || defined mediump\n#endif\n",
         "#version 120\n#ifdef highp\n#if defined( lowp ) || defined mediump\n#endif\n"},
    });
}

// GLSL ES 1.00 is the language of WebGL 1 texts with and without a version
// line: a "#version 100" directive, wherever the language allows it (after
// white space and comments only), becomes "#version 120" on its own line,
// so the text compiles and links as every other text does, with its lines
// where the script has them. A text that declares another GLSL ES version
// stays GLSL ES and keeps its precision, which that language needs.
TEST(ShaderRewrite, DeclaredVersionTable) {
    expectRewrites({
        {"on the first line", "#version 100\nprecision mediump float;\nuniform lowp vec4 c;\n",
         "#version 120\n\nuniform vec4 c;\n"},
        {"after a comment line", "// shader\n#version 100\nprecision highp float;\nvoid main(){}\n",
         "// shader\n#version 120\n\nvoid main(){}\n"},
        {"after a blank line", "\n#version 100\nprecision highp float;\n", "\n#version 120\n\n"},
        {"after a block comment over lines, on its line",
         "/* a\n   b */ #version 100\nvarying mediump vec2 v;\n", "/* a\n   b */ #version 120\nvarying vec2 v;\n"},
        {"indented, spaced after the hash, CR LF lines", " \t#  version\t100\r\nprecision lowp float;\r\n",
         " \t#  version\t120\r\n\r\n"},
        {"with a comment after it", "#version 100 // es\nx\n", "#version 120 // es\nx\n"},
        {"a text of one line", "#version 100", "#version 120"},
        {"GLSL ES 3.00 keeps its precision", "#version 300 es\nprecision mediump float;\nout lowp vec4 o;\n",
         "#version 300 es\nprecision mediump float;\nout lowp vec4 o;\n"},
        {"after a comment too", "// c\n#version 310 es\nprecision highp float;\n",
         "// c\n#version 310 es\nprecision highp float;\n"},
        {"another number is no GLSL ES 1.00", "#version 1000\nprecision highp float;\n", "#version 1000\n\n"},
        {"an unterminated comment hides everything", "/* x\n#version 100\n", "#version 120\n/* x\n#version 100\n"},
    });
}

// Desktop GLSL has the standard derivatives built in and knows no extension
// of that name, which the runtime offers: a directive that names it with a
// behaviour GLSL ES knows becomes an empty line where it stands (what may
// come before it on its line and a comment after it stay), so every line
// keeps its number. The directive is found as the GLSL preprocessor finds
// it: first on its line (a line continued by a backslash goes on), outside
// comments, a comment within it being white space. Wherever it stands,
// even in a group an #if leaves out, where it would do nothing.
TEST(ShaderRewrite, StandardDerivativesDirectiveTable) {
    expectRewrites({
        {"required after #version 100 and a blank line",
         "#version 100\n\n#extension GL_OES_standard_derivatives : require\nprecision mediump float;\n"
         "precision mediump sampler2D;\nvoid main(){}\n",
         "#version 120\n\n\n\n\nvoid main(){}\n"},
        {"required, no version line", "#extension GL_OES_standard_derivatives : require\nvoid main(){}\n",
         "#version 120\n\nvoid main(){}\n"},
        {"spaces within, none around the colon", "#  extension   GL_OES_standard_derivatives:require\nx\n",
         "#version 120\n\nx\n"},
        {"indented, tabs, CR LF lines", " \t#\textension\tGL_OES_standard_derivatives\t:\trequire \r\nx\r\n",
         "#version 120\n \t \r\nx\r\n"},
        {"enable", "#extension GL_OES_standard_derivatives : enable\nx\n", "#version 120\n\nx\n"},
        {"warn", "#extension GL_OES_standard_derivatives : warn\nx\n", "#version 120\n\nx\n"},
        {"disable", "#extension GL_OES_standard_derivatives : disable\nx\n", "#version 120\n\nx\n"},
        {"a line comment after it stays", "#extension GL_OES_standard_derivatives : enable // fwidth\nx\n",
         "#version 120\n // fwidth\nx\n"},
        {"comments within a line are white space",
         "/* d */ #/**/extension /* on */GL_OES_standard_derivatives/**/:/* */require /* x */\nx\n",
         "#version 120\n/* d */  /* x */\nx\n"},
        {"after a block comment over lines", "/* a\n b */ #extension GL_OES_standard_derivatives : require\nx\n",
         "#version 120\n/* a\n b */ \nx\n"},
        {"a comment over lines within it keeps its line breaks",
         "#extension /* a\n b */ GL_OES_standard_derivatives : require\nx\n", "#version 120\n\n\nx\n"},
        {"a comment over lines after it stays", "#extension GL_OES_standard_derivatives : require /* a\n b */\nx\n",
         "#version 120\n /* a\n b */\nx\n"},
        {"after code and a directive of another extension",
         "#extension GL_EXT_frag_depth : enable\nvoid f();\n#extension GL_OES_standard_derivatives : require\n",
         "#version 120\n#extension GL_EXT_frag_depth : enable\nvoid f();\n\n"},
        {"in a group left out by #if 0", "#if 0\n#extension GL_OES_standard_derivatives : require\n#endif\n",
         "#version 120\n#if 0\n\n#endif\n"},
        {"precision qualifiers around it still go",
         "#ifdef GL_ES\nprecision highp float;\n#endif\n#extension GL_OES_standard_derivatives : require\n"
         "varying mediump vec2 v;\n",
         "#version 120\n#ifdef GL_ES\n\n#endif\n\nvarying vec2 v;\n"},
        {"a text of one line", "#extension GL_OES_standard_derivatives : require", ""},
        {"after #version 100 on the first line, at the end of the text",
         "#version 100\n#extension GL_OES_standard_derivatives : require", "#version 120\n"},
    });
}

// Every other directive, and text that only looks like this one, stays for
// GL to answer: another extension (GL refuses a required one it lacks, as
// WebGL 1 refuses one the runtime does not offer), a behaviour GLSL ES does
// not know, the name in a comment, a directive continued by a backslash or
// followed on its line by more than a comment, and a GLSL ES 3.00 text,
// which stays as it is.
TEST(ShaderRewrite, OtherExtensionDirectivesStay) {
    for (const char* directive : {
             "#extension GL_EXT_shader_texture_lod : require\n",
             "#extension GL_EXT_shader_texture_lod : enable\n",
             "#extension all : warn\n",
             "#extension GL_OES_standard_derivatives : bogus\n",
             "#extension GL_OES_standard_derivatives : Require\n",
             "#extension GL_OES_standard_derivatives2 : require\n",
             "#extension XGL_OES_standard_derivatives : require\n",
             "#extension GL_OES_standard_derivatives require\n",
             "#extension GL_OES_standard_derivatives :\n",
             "#extension GL_OES_standard_derivatives : require x\n",
             "#extension GL_OES_standard_derivatives : require : require\n",
             "#extensionGL_OES_standard_derivatives : require\n",
             "# extension\nGL_OES_standard_derivatives : require\n",
             "#extension GL_OES_standard_derivatives \\\n : require\n",
             "#extension GL_OES_standard_derivatives : require \\\nx\n",
             "#extension GL_OES_standard_derivatives : require /* a\n b */ x\n",
             "#extension /* open\nGL_OES_standard_derivatives : require\n",
             "#extension GL_OES_standard_derivatives : require /* open\n",
             "// #extension GL_OES_standard_derivatives : require\n",
             "/*\n#extension GL_OES_standard_derivatives : require\n*/\n",
             "// continued \\\n#extension GL_OES_standard_derivatives : require\n",
             "// continued \\\r\n#extension GL_OES_standard_derivatives : require\n",
             "x; #extension GL_OES_standard_derivatives : require\n",
             "x \\\n#extension GL_OES_standard_derivatives : require\n",
             "##extension GL_OES_standard_derivatives : require\n",
             "extension GL_OES_standard_derivatives : require\n",
         }) {
        SCOPED_TRACE(directive);
        EXPECT_EQ(rewriteShaderSource(directive), std::string("#version 120\n") + directive);
    }
    const std::string es300 =
        "#version 300 es\n#extension GL_OES_standard_derivatives : require\nprecision mediump float;\n";
    EXPECT_EQ(rewriteShaderSource(es300), es300);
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
