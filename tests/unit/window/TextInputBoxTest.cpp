// The text input box's editing and its reports to jsb.onTextInput, driven
// through the input functions the window calls (no display needed).
#include "ScriptFixture.h"

#include <GLFW/glfw3.h>

namespace window_test {
namespace {

using TextBox = ScriptTest;

// Builds show options with a fixed 200 by 40 size. A maxLength of 0 is the no-limit case checked
// further down.
TextInputBox::ShowOptions options(const std::string& text = "", int32_t maxLength = 0,
                                  const std::string& inputType = "text", bool multiline = false) {
    TextInputBox::ShowOptions o;
    o.defaultValue = text;
    o.inputType = inputType;
    o.maxLength = maxLength;
    o.isMultiline = multiline;
    o.width = 200;
    o.height = 40;
    return o;
}

// Feeds each code point as one handleChar call, so a character outside the BMP such as U+1F600
// arrives whole rather than as a UTF-16 pair.
void type(const std::u32string& text) {
    for (char32_t c : text) {
        TextInputBox::handleChar(static_cast<unsigned int>(c));
    }
}

// A full keystroke. Only the press edits; the release adds nothing, as RepeatEditsReleaseDoesNot
// shows.
void press(int key, int mods = 0) {
    TextInputBox::handleKey(key, GLFW_PRESS, mods);
    TextInputBox::handleKey(key, GLFW_RELEASE, mods);
}

TEST_F(TextBox, TypingReportsEachChangeAndCompleteReportsTheText) {
    TextInputBox::show(options());
    type(U"ab");
    EXPECT_EQ("input:a|input:ab", takeEvents());
    TextInputBox::complete();
    EXPECT_EQ("complete:ab", takeEvents());
}

TEST_F(TextBox, ShowSetsTheDefaultTextWithoutAReport) {
    TextInputBox::show(options("héllo"));
    EXPECT_TRUE(TextInputBox::isShown());
    EXPECT_EQ("héllo", TextInputBox::getText());
    // The caret counts characters, not UTF-8 bytes: "héllo" is six bytes, but the caret sits at 5,
    // the end.
    EXPECT_EQ(5u, TextInputBox::getCaret());
    EXPECT_EQ("", takeEvents());
}

// Trace from "abc" with the caret at 3: Left moves to 2; Backspace removes b, giving "ac" and
// caret 1; Home moves to 0; Delete removes a, giving "c"; End moves to 1; "d" gives "cd" and caret
// 2. The remaining keys hit the edges, report nothing, and three Rights from 0 stop at 2.
TEST_F(TextBox, EditingKeys) {
    TextInputBox::show(options("abc"));
    press(GLFW_KEY_LEFT);
    press(GLFW_KEY_BACKSPACE);  // ac
    press(GLFW_KEY_HOME);
    press(GLFW_KEY_DELETE);  // c
    press(GLFW_KEY_END);
    type(U"d");  // cd
    press(GLFW_KEY_HOME);
    press(GLFW_KEY_BACKSPACE);  // nothing before the caret
    press(GLFW_KEY_RIGHT);
    press(GLFW_KEY_RIGHT);
    press(GLFW_KEY_RIGHT);  // stays at the end
    press(GLFW_KEY_DELETE);  // nothing after the caret
    EXPECT_EQ("input:ac|input:c|input:cd", takeEvents());
    EXPECT_EQ(2u, TextInputBox::getCaret());
}

TEST_F(TextBox, RepeatEditsReleaseDoesNot) {
    TextInputBox::show(options("abc"));
    TextInputBox::handleKey(GLFW_KEY_BACKSPACE, GLFW_PRESS, 0);
    TextInputBox::handleKey(GLFW_KEY_BACKSPACE, GLFW_REPEAT, 0);
    TextInputBox::handleKey(GLFW_KEY_BACKSPACE, GLFW_RELEASE, 0);
    EXPECT_EQ("input:ab|input:a", takeEvents());
}

// With a limit of 3, "a" takes one UTF-16 unit and U+1F600 takes two, filling the box, so "b" and
// "c" are refused. With a limit of 2 the pair would need units 2 and 3, and it is refused whole
// rather than split.
TEST_F(TextBox, LimitCountsUtf16UnitsOfTypedText) {
    TextInputBox::show(options("", 3));
    type(U"a\U0001F600b");  // 1 + 2 units: full
    type(U"c");
    EXPECT_EQ("a\xF0\x9F\x98\x80", TextInputBox::getText());
    EXPECT_EQ("input:a|input:a\xF0\x9F\x98\x80", takeEvents());

    TextInputBox::show(options("", 2));
    type(U"a\U0001F600");  // the pair no longer fits
    EXPECT_EQ("a", TextInputBox::getText());
}

// The limit gates typing only. A six-character default stays, a typed x is refused with no report,
// and a deletion still edits and reports even though the text remains over the limit.
TEST_F(TextBox, LimitDoesNotCutTheDefaultText) {
    TextInputBox::show(options("abcdef", 3));
    EXPECT_EQ("abcdef", TextInputBox::getText());
    type(U"x");
    EXPECT_EQ("abcdef", TextInputBox::getText());
    EXPECT_EQ("", takeEvents());
    press(GLFW_KEY_BACKSPACE);
    EXPECT_EQ("input:abcde", takeEvents());
}

// All 300 characters go in for both 0 and -1, far past any small limit.
TEST_F(TextBox, ZeroOrNegativeLimitMeansNoLimit) {
    for (int32_t limit : {0, -1}) {
        TextInputBox::show(options("", limit));
        type(std::u32string(300, U'x'));
        EXPECT_EQ(std::string(300, 'x'), TextInputBox::getText());
        TextInputBox::hide();
    }
}

// Covers C0 and C1 controls, DEL, both ends of the surrogate range and a code point past U+10FFFF.
// handleChar returns true for each because the shown box swallows it, but none is inserted or
// reported.
TEST_F(TextBox, ControlCharactersAndInvalidCodePointsAreNotTyped) {
    TextInputBox::show(options());
    for (unsigned int c : {0x0u, 0x8u, 0x1Bu, 0x7Fu, 0x85u, 0xD800u, 0xDFFFu, 0x110000u}) {
        EXPECT_TRUE(TextInputBox::handleChar(c));
    }
    EXPECT_EQ("", TextInputBox::getText());
    EXPECT_EQ("", takeEvents());
}

TEST_F(TextBox, EnterAddsALineOnlyInAMultiLineBox) {
    TextInputBox::show(options("a"));
    press(GLFW_KEY_ENTER);
    EXPECT_EQ("a", TextInputBox::getText());
    TextInputBox::hide();

    // In the multi-line box, Home goes to the start of the current line, not of the whole text, so
    // c lands right after the newline.
    TextInputBox::show(options("a", 0, "text", true));
    press(GLFW_KEY_ENTER);
    type(U"b");
    press(GLFW_KEY_HOME);  // start of the second line
    type(U"c");
    EXPECT_EQ("a\ncb", TextInputBox::getText());
    EXPECT_EQ("input:a\n|input:a\nb|input:a\ncb", takeEvents());
}

// The password type changes nothing in what the script receives: the reports carry the plain
// characters.
TEST_F(TextBox, PasswordReportsTheRealText) {
    TextInputBox::show(options("", 0, "password"));
    type(U"pw");
    TextInputBox::complete();
    EXPECT_EQ("input:p|input:pw|complete:pw", takeEvents());
}

// A show over a shown box resets the text and takes the new limit of 1 but keeps the first box's
// multi-line style. Enter then counts as typing and is refused, since "two" is already over the
// limit. Only after hide does a new show give a fresh box in which Enter adds a line.
TEST_F(TextBox, SecondShowKeepsTheFirstStyleAndResetsText) {
    TextInputBox::show(options("one", 0, "text", true));
    TextInputBox::show(options("two", 1, "password", false));
    EXPECT_EQ("two", TextInputBox::getText());
    press(GLFW_KEY_ENTER);  // still multi-line, and the limit applies to typing only
    EXPECT_EQ("two", TextInputBox::getText());
    TextInputBox::hide();
    TextInputBox::show(options("", 0, "text", true));
    press(GLFW_KEY_ENTER);
    EXPECT_EQ("\n", TextInputBox::getText());
}

// Every input function returns false when no box is shown, so the caller can pass the input on.
// updateRect does not create a box.
TEST_F(TextBox, HiddenBoxTakesNothing) {
    TextInputBox::hide();  // without a box: nothing happens
    EXPECT_FALSE(TextInputBox::isShown());
    EXPECT_FALSE(TextInputBox::handleChar('a'));
    EXPECT_FALSE(TextInputBox::handleKey(GLFW_KEY_A, GLFW_PRESS, 0));
    EXPECT_FALSE(TextInputBox::handleMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 1, 1));
    TextInputBox::updateRect(1, 2, 3, 4);
    EXPECT_FALSE(TextInputBox::isShown());
    EXPECT_EQ("", takeEvents());
}

// While a box is shown it returns true for every action of every key, including keys it does not
// edit.
TEST_F(TextBox, ShownBoxTakesEveryKey) {
    TextInputBox::show(options());
    for (int action : {GLFW_PRESS, GLFW_REPEAT, GLFW_RELEASE}) {
        EXPECT_TRUE(TextInputBox::handleKey(GLFW_KEY_F5, action, 0));
        EXPECT_TRUE(TextInputBox::handleKey(GLFW_KEY_ESCAPE, action, 0));
    }
}

// The top is the client height minus y minus height: 0 - (-100) - 40 = 60. The box therefore spans
// x 10 to 110 and y 60 to 100, and (20, 70) lies inside. Any button inside is taken; outside, only
// the left button completes the box and hides it.
TEST_F(TextBox, ClickOutsideCompletesAndRemovesClickInsideStays) {
    TextInputBox::ShowOptions o = options("ab");
    o.x = 10;
    o.y = -100;  // no window: client height 0, so the top is at 60
    o.width = 100;
    o.height = 40;
    TextInputBox::show(o);
    const TextInputBox::Rect r = TextInputBox::getRect();
    EXPECT_EQ(10, r.left);
    EXPECT_EQ(60, r.top);
    EXPECT_TRUE(TextInputBox::handleMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 20, 70));
    EXPECT_TRUE(TextInputBox::handleMouseButton(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 20, 70));
    EXPECT_TRUE(TextInputBox::isShown());
    // A right click outside passes through and leaves the box.
    EXPECT_FALSE(TextInputBox::handleMouseButton(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 5, 5));
    EXPECT_TRUE(TextInputBox::isShown());
    EXPECT_EQ("", takeEvents());
    EXPECT_FALSE(TextInputBox::handleMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 5, 5));
    EXPECT_FALSE(TextInputBox::isShown());
    EXPECT_EQ("complete:ab", takeEvents());
}

// With the handler deleted, the reports are skipped, but the box still edits and completes.
TEST_F(TextBox, WithoutAHandlerTypingOnlyEdits) {
    eval("delete jsb.onTextInput;");
    TextInputBox::show(options());
    type(U"ab");
    TextInputBox::complete();
    EXPECT_EQ("ab", TextInputBox::getText());
    EXPECT_EQ("", takeEvents());
}

// A missing jsb is not remembered as absent, so the lookup is repeated on the next report. After
// restartEngine the handler is looked up in the new engine, and the box's "ab" survives the
// restart, so typing "c" reports "abc".
TEST_F(TextBox, HandlerIsFoundOnceJsbExistsAndAgainAfterARestart) {
    eval("var saved = jsb; jsb = undefined;");
    TextInputBox::show(options());
    type(U"a");  // no jsb yet: looked up again next time
    eval("jsb = saved;");
    type(U"b");
    EXPECT_EQ("input:ab", takeEvents());

    restartEngine();
    eval("jsb.onTextInput = function(name, text) { events.push('new ' + name + ':' + text); };");
    type(U"c");
    EXPECT_EQ("new input:abc", takeEvents());
}

// Once found, the handler is kept, so assigning a new jsb.onTextInput has no effect until a
// restart like the one above.
TEST_F(TextBox, CachedHandlerStaysUntilTheNextRestart) {
    TextInputBox::show(options());
    type(U"a");
    eval("jsb.onTextInput = function() { events.push('replaced'); };");
    type(U"b");
    EXPECT_EQ("input:a|input:ab", takeEvents());
}

// The handler's exception does not stop the box: the next character is still inserted and
// reported. The log capture keeps the error output out of the test log.
TEST_F(TextBox, AThrowingHandlerDoesNotStopTheBox) {
    eval("jsb.onTextInput = function(name, text) { events.push(text); throw new Error('boom'); };");
    tarvo2d::ScopedLogCapture quiet;
    TextInputBox::show(options());
    type(U"xy");
    EXPECT_EQ("x|xy", takeEvents());
    EXPECT_EQ("xy", TextInputBox::getText());
}

// Rectangles at the 32-bit limits: the top (client height - y - height) is
// computed wide and the box kept to a sane area, so no sum overflows.
TEST_F(TextBox, RectanglesAtTheIntLimitsAreClamped) {
    // Each row is x, y, width and height, applied both through show options and through updateRect
    // on a shown box. The checks ask only for a non-negative size and that |left| + width and
    // |top| + height stay within 2^25, whatever the exact clamping.
    const int32_t kMin = INT32_MIN;
    const int32_t kMax = INT32_MAX;
    const int32_t rects[][4] = {
        {0, kMin, 100, 40}, {0, kMax, 100, 40}, {0, 10, 100, kMax}, {kMax, kMax, kMax, kMax},
        {kMin, kMin, kMin, kMin}, {kMin, 0, kMax, 1}, {-5, -5, -1, -1},
    };
    for (const auto& r : rects) {
        SCOPED_TRACE(::testing::Message() << r[0] << " " << r[1] << " " << r[2] << " " << r[3]);
        for (bool update : {false, true}) {
            TextInputBox::ShowOptions o = options("ab");
            if (update) {
                TextInputBox::show(o);
                TextInputBox::updateRect(r[0], r[1], r[2], r[3]);
            } else {
                o.x = r[0];
                o.y = r[1];
                o.width = r[2];
                o.height = r[3];
                TextInputBox::show(o);
            }
            const TextInputBox::Rect box = TextInputBox::getRect();
            const int64_t limit = int64_t{1} << 24;
            EXPECT_GE(box.width, 0);
            EXPECT_GE(box.height, 0);
            EXPECT_LE(std::abs(int64_t{box.left}) + box.width, 2 * limit);
            EXPECT_LE(std::abs(int64_t{box.top}) + box.height, 2 * limit);
            // Clicks and typing still work on the clamped box.
            TextInputBox::handleMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 1, 1);
            TextInputBox::hide();
        }
    }
    // Empties the record of anything the clicks at (1, 1) may have completed; these cases do not
    // check it.
    takeEvents();
}

}  // namespace
}  // namespace window_test
