// Linux form of the text input box: a text field kept here and drawn into the
// game window's frame, fed by the window's GLFW key, character and mouse
// events. Glyphs come from FreeType with a monospace face found by
// fontconfig.
#include "platform/TextInputBox.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/StringUtils.h"
#include "platform/AppWindow.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// All state of the single box, held in s_box and reset to defaults when the box is newly shown or
// hidden. caret is an index into text counted in code points, not bytes or UTF-16 units.
struct Box {
    bool shown = false;
    bool password = false;
    bool multiline = false;
    int32_t maxLength = 0;
    TextInputBox::Rect rect;
    std::u32string text;
    size_t caret = 0;
    double lastEdit = 0.0;  // glfwGetTime of the last change: the caret shows at once after it
};

Box s_box;

constexpr char32_t kMaskCharacter = U'*';
// Gap in window units between the frame and the text on every side; draw multiplies it by the
// window's scale.
constexpr int kPadding = 4;

// ---- text helpers --------------------------------------------------------

std::u32string decodeUtf8(const std::string& utf8) {
    const std::u16string wide = tarvo2d::utf8ToWide(utf8);  // lenient: bad bytes become U+FFFD
    std::u32string out;
    out.reserve(wide.size());
    // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. A lone surrogate becomes U+FFFD.
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t unit = wide[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(unit);
        }
    }
    return out;
}

std::string encodeUtf8(const std::u32string& text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Emits 1 to 4 bytes by range. For example, U+20AC (below 0x10000) gives E2 82 AC.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Length in UTF-16 units: the unit the limit counts in.
size_t utf16Length(const std::u32string& text) {
    size_t units = 0;
    for (char32_t c : text) {
        // A code point above U+FFFF needs a surrogate pair, so "a" followed by U+1F600 counts as 3
        // units.
        units += c > 0xFFFF ? 2 : 1;
    }
    return units;
}

bool isTypeable(char32_t c) {
    // Rejects C0 controls, DEL and C1 controls. Tabs and line breaks are handled by insertText
    // before this test is reached.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
        return false;
    }
    // Also rejects values beyond U+10FFFF and surrogate code points.
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Returns 0 without a window. draw uses it to turn the box's top-origin rectangle into
// bottom-origin framebuffer coordinates.
int clientHeight() {
    int height = 0;
    if (tarvo2d::AppWindow* window = tarvo2d::AppWindow::getInstance()) {
        window->getClientSize(nullptr, &height);
    }
    return height;
}

// Without a window the rectangle is kept within this many pixels of the
// origin, so every sum made with its fields fits an int.
constexpr int64_t kRectLimit = int64_t{1} << 24;

// The script's rectangle has its origin at the bottom left; the box keeps
// the top. Computed in 64 bits and clamped to the window's client area
// (or to the limit above without one).
void place(int32_t x, int32_t y, int32_t width, int32_t height) {
    int clientWidth = 0;
    int clientHigh = 0;
    if (tarvo2d::AppWindow* window = tarvo2d::AppWindow::getInstance()) {
        window->getClientSize(&clientWidth, &clientHigh);
    }
    // Flips the y axis: with client height 600, y 100 and height 30, top is 470.
    const int64_t top = static_cast<int64_t>(clientHigh) - y - height;
    int64_t left = x;
    // A negative width or height counts as 0.
    int64_t right = static_cast<int64_t>(x) + std::max<int64_t>(width, 0);
    int64_t upper = top;
    int64_t lower = top + std::max<int64_t>(height, 0);
    const int64_t maxX = clientWidth > 0 ? clientWidth : kRectLimit;
    const int64_t maxY = clientHigh > 0 ? clientHigh : kRectLimit;
    const int64_t minX = clientWidth > 0 ? 0 : -kRectLimit;
    const int64_t minY = clientHigh > 0 ? 0 : -kRectLimit;
    // right and lower are clamped after left and upper, with those as their minimum, so width and
    // height never go negative. For example, x -50 and width 200 in an 800-wide window give left
    // 0, right 150 and width 150.
    left = std::clamp(left, minX, maxX);
    right = std::clamp(right, left, maxX);
    upper = std::clamp(upper, minY, maxY);
    lower = std::clamp(lower, upper, maxY);
    s_box.rect.left = static_cast<int>(left);
    s_box.rect.top = static_cast<int>(upper);
    s_box.rect.width = static_cast<int>(right - left);
    s_box.rect.height = static_cast<int>(lower - upper);
}

// Inserts typed or pasted text at the caret, as much as the limit allows.
// A one-line box takes the text up to its first line break; line breaks are
// kept as "\n". True when the text changed.
bool insertText(const std::u32string& typed) {
    std::u32string piece;
    for (char32_t c : typed) {
        // Carriage returns are dropped, so pasted CRLF text keeps single "\n" breaks.
        if (c == U'\r') {
            continue;
        }
        // In a one-line box a line break ends the input and a tab is skipped. In a multiline box
        // both are kept.
        if (c == U'\n' || c == U'\t') {
            if (!s_box.multiline) {
                if (c == U'\n') {
                    break;
                }
                continue;
            }
            piece.push_back(c);
            continue;
        }
        if (isTypeable(c)) {
            piece.push_back(c);
        }
    }
    // A limit of 0 or less means no limit. The piece is cut at the first character that no longer
    // fits. For example, with limit 5, 4 units used and a piece of U+1F600 then "a", nothing is
    // taken, because the pair needs 2 units.
    if (s_box.maxLength > 0) {
        const size_t used = utf16Length(s_box.text);
        const size_t limit = static_cast<size_t>(s_box.maxLength);
        size_t room = used >= limit ? 0 : limit - used;
        size_t take = 0;
        for (; take < piece.size(); ++take) {
            const size_t units = piece[take] > 0xFFFF ? 2 : 1;
            if (units > room) {
                break;
            }
            room -= units;
        }
        piece.resize(take);
    }
    if (piece.empty()) {
        return false;
    }
    // Clamped in case the caret lies past the end of the text.
    s_box.caret = std::min(s_box.caret, s_box.text.size());
    s_box.text.insert(s_box.caret, piece);
    s_box.caret += piece.size();
    return true;
}

// Restarts the caret's blink (GLFW's clock runs while the window exists).
void touch() {
    tarvo2d::AppWindow* window = tarvo2d::AppWindow::getInstance();
    // Without a live GLFW window the time is 0, so the blink phase is measured from the clock's
    // origin.
    s_box.lastEdit = window != nullptr && window->getGLFWWindow() != nullptr ? glfwGetTime() : 0.0;
}

// Index just after the previous "\n", or 0. Home uses it.
size_t lineStart(size_t pos) {
    while (pos > 0 && s_box.text[pos - 1] != U'\n') {
        --pos;
    }
    return pos;
}

// Index of the next "\n", or the text's end. End uses it.
size_t lineEnd(size_t pos) {
    while (pos < s_box.text.size() && s_box.text[pos] != U'\n') {
        ++pos;
    }
    return pos;
}

// ---- glyphs --------------------------------------------------------------

struct Glyph {
    // width and rows give the bitmap size, left and top are the bearings from the pen and
    // baseline, and advance is the pen step; all are in whole pixels.
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
    std::vector<uint8_t> alpha;  // bottom row first, as glDrawPixels reads
};

// Opens one monospace face on the first call to setPixelSize and caches rendered glyphs by code
// point for the current size. Call setPixelSize before get, ascender or lineHeight so that the
// face and size are current.
class GlyphCache {
public:
    ~GlyphCache() {
        if (_face != nullptr) {
            FT_Done_Face(_face);
        }
        if (_library != nullptr) {
            FT_Done_FreeType(_library);
        }
    }

    // Selects the pixel size; false when no face could be loaded.
    bool setPixelSize(int size) {
        if (!load()) {
            return false;
        }
        // Only a change of size drops the cached glyphs, so frames drawn at one size reuse them.
        if (size != _size) {
            _glyphs.clear();
            _size = size;
            FT_Set_Pixel_Sizes(_face, 0, static_cast<FT_UInt>(size));
        }
        return true;
    }

    // FreeType metrics are 26.6 fixed point; shifting right by 6 truncates them to whole pixels.
    int ascender() const { return _face != nullptr ? static_cast<int>(_face->size->metrics.ascender >> 6) : 0; }
    int lineHeight() const { return _face != nullptr ? static_cast<int>(_face->size->metrics.height >> 6) : _size; }

    const Glyph& get(char32_t c) {
        auto found = _glyphs.find(c);
        if (found != _glyphs.end()) {
            return found->second;
        }
        // A glyph that fails to load is still cached, empty and with zero advance, so it is not
        // retried every frame.
        Glyph& glyph = _glyphs[c];
        if (_face != nullptr && FT_Load_Char(_face, c, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot slot = _face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            glyph.advance = static_cast<int>(slot->advance.x >> 6);
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            // Only 8-bit gray bitmaps are copied. Other modes keep the advance but draw nothing.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.buffer != nullptr) {
                glyph.width = static_cast<int>(bitmap.width);
                glyph.rows = static_cast<int>(bitmap.rows);
                glyph.alpha.resize(static_cast<size_t>(glyph.width) * glyph.rows);
                const int pitch = bitmap.pitch;
                for (int row = 0; row < glyph.rows; ++row) {
                    // With a negative pitch the buffer begins at the bottom row, so top row r is
                    // read from the far end. Either way, row r lands at position rows-1-r in
                    // alpha.
                    const uint8_t* source = pitch >= 0 ? bitmap.buffer + static_cast<ptrdiff_t>(row) * pitch
                                                       : bitmap.buffer + static_cast<ptrdiff_t>(glyph.rows - 1 - row) * -pitch;
                    std::copy(source, source + glyph.width,
                              glyph.alpha.begin() + static_cast<ptrdiff_t>(glyph.rows - 1 - row) * glyph.width);
                }
            }
        }
        return glyph;
    }

private:
    // Tries only once: after a failure, every later call returns false. It uses its own fontconfig
    // configuration, which is destroyed here after the face is opened.
    bool load() {
        if (_tried) {
            return _face != nullptr;
        }
        _tried = true;
        if (FT_Init_FreeType(&_library) != 0) {
            _library = nullptr;
            return false;
        }
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (config == nullptr) {
            return false;
        }
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace"));
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        if (match != nullptr) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                // If the index is missing it stays 0, the first face in the file.
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                if (FT_New_Face(_library, reinterpret_cast<const char*>(file), index, &_face) != 0) {
                    _face = nullptr;
                }
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        FcConfigDestroy(config);
        return _face != nullptr;
    }

    bool _tried = false;
    FT_Library _library = nullptr;
    FT_Face _face = nullptr;
    int _size = 0;
    std::map<char32_t, Glyph> _glyphs;
};

GlyphCache& glyphs() {
    static GlyphCache cache;
    return cache;
}

int fontPixelSize() {
    // One line uses three quarters of the inner height: a 40-pixel box gives (40 - 8) * 3 / 4 =
    // 24. Several lines use a fixed 16. Both are clamped to 8..48.
    const int fromHeight = s_box.multiline ? 16 : (s_box.rect.height - 2 * kPadding) * 3 / 4;
    return std::clamp(fromHeight, 8, 48);
}

// Line breaks are not masked, so a multiline password box still breaks its lines.
char32_t shownCharacter(char32_t c) { return s_box.password && c != U'\n' ? kMaskCharacter : c; }

// Caret position (pixels from the text origin, line index) of text index i.
void layoutPosition(size_t index, int* x, int* line) {
    // Sums advances from the start of the text, so each call walks the text up to index. The cache
    // must already be set to the drawing size.
    GlyphCache& cache = glyphs();
    int px = 0;
    int ln = 0;
    for (size_t i = 0; i < index && i < s_box.text.size(); ++i) {
        if (s_box.text[i] == U'\n') {
            px = 0;
            ++ln;
        } else {
            px += cache.get(shownCharacter(s_box.text[i])).advance;
        }
    }
    *x = px;
    *line = ln;
}

// Horizontal scroll so that the caret stays inside the box.
int scrollOffset(int caretX) {
    const int inner = s_box.rect.width - 2 * kPadding;
    // Scrolls only once the caret would pass the inner right edge. For example, an inner width of
    // 100 and a caret at 130 give 31, which puts the caret at 99.
    return caretX > inner - 1 ? caretX - inner + 1 : 0;
}

// Fills a rectangle given in framebuffer pixels (bottom-left origin).
void fill(int x, int y, int width, int height, float r, float g, float b) {
    if (width <= 0 || height <= 0) {
        return;
    }
    // A clear inside a scissor fills the rectangle with no vertex state. Callers must have enabled
    // the scissor test.
    glScissor(x, y, width, height);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

void TextInputBox::show(const ShowOptions& options) {
    if (!s_box.shown) {
        // A fresh show resets all state. Showing again while the box is shown keeps the password
        // and multiline kinds and updates only the limit, place, text and caret.
        s_box = Box();
        s_box.shown = true;
        s_box.password = options.inputType == "password";
        s_box.multiline = options.isMultiline;
    }
    s_box.maxLength = options.maxLength;
    place(options.x, options.y, options.width, options.height);
    s_box.text = decodeUtf8(options.defaultValue);
    s_box.caret = s_box.text.size();
    touch();
}

void TextInputBox::hide() {
    if (s_box.shown) {
        s_box = Box();
    }
}

void TextInputBox::updateRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (s_box.shown) {
        place(x, y, width, height);
    }
}

bool TextInputBox::isShown() { return s_box.shown; }

std::string TextInputBox::getText() { return encodeUtf8(s_box.text); }

size_t TextInputBox::getCaret() { return s_box.caret; }

TextInputBox::Rect TextInputBox::getRect() { return s_box.rect; }

// Coordinates are in the same top-origin space as rect. An empty rectangle contains no point.
bool TextInputBox::contains(double x, double y) {
    const Rect& r = s_box.rect;
    return s_box.shown && r.width > 0 && r.height > 0 && x >= r.left && x < static_cast<double>(r.left) + r.width &&
           y >= r.top && y < static_cast<double>(r.top) + r.height;
}

bool TextInputBox::handleKey(int key, int action, int mods) {
    if (!s_box.shown) {
        return false;
    }
    // Key releases are absorbed while the box is shown, so the game never sees the release of a
    // key the box took.
    if (action != GLFW_PRESS && action != GLFW_REPEAT) {
        return true;
    }
    bool changed = false;
    const bool control = (mods & GLFW_MOD_CONTROL) != 0;
    switch (key) {
        case GLFW_KEY_BACKSPACE:
            // Erases one code point, so a character above U+FFFF is removed whole.
            if (s_box.caret > 0) {
                s_box.text.erase(s_box.caret - 1, 1);
                --s_box.caret;
                changed = true;
            }
            break;
        case GLFW_KEY_DELETE:
            if (s_box.caret < s_box.text.size()) {
                s_box.text.erase(s_box.caret, 1);
                changed = true;
            }
            break;
        case GLFW_KEY_LEFT:
            if (s_box.caret > 0) {
                --s_box.caret;
            }
            break;
        case GLFW_KEY_RIGHT:
            if (s_box.caret < s_box.text.size()) {
                ++s_box.caret;
            }
            break;
        case GLFW_KEY_HOME:
            // Home and End move to the current line's ends; with Control, to the ends of the whole
            // text.
            s_box.caret = control ? 0 : lineStart(s_box.caret);
            break;
        case GLFW_KEY_END:
            s_box.caret = control ? s_box.text.size() : lineEnd(s_box.caret);
            break;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER:
            if (s_box.multiline) {
                changed = insertText(U"\n");
            }
            break;
        case GLFW_KEY_V:
            if (control) {
                GLFWwindow* window =
                    tarvo2d::AppWindow::getInstance() != nullptr ? tarvo2d::AppWindow::getInstance()->getGLFWWindow() : nullptr;
                const char* clip = window != nullptr ? glfwGetClipboardString(window) : nullptr;
                if (clip != nullptr) {
                    changed = insertText(decodeUtf8(clip));
                }
            }
            break;
        default:
            break;
    }
    touch();
    if (changed) {
        // Only a real change reports "input"; caret moves just restart the blink.
        report("input", getText());
    }
    return true;
}

bool TextInputBox::handleChar(unsigned int codepoint) {
    if (!s_box.shown) {
        return false;
    }
    const char32_t c = static_cast<char32_t>(codepoint);
    // Returns true even for characters it rejects, so no character reaches the game while the box
    // is shown.
    touch();
    if (isTypeable(c) && insertText(std::u32string(1, c))) {
        report("input", getText());
    }
    return true;
}

bool TextInputBox::handleMouseButton(int button, int action, double x, double y) {
    if (!s_box.shown) {
        return false;
    }
    // A click inside is kept by the box. A left press outside completes and hides the box, and
    // returning false passes the event on.
    if (contains(x, y)) {
        if (button == GLFW_MOUSE_BUTTON_LEFT && action == GLFW_PRESS) {
            // Caret to the character boundary nearest the click, on the
            // clicked line.
            GlyphCache& cache = glyphs();
            if (cache.setPixelSize(fontPixelSize())) {
                int caretX = 0;
                int caretLine = 0;
                layoutPosition(s_box.caret, &caretX, &caretLine);
                // Recomputes the vertical scroll the way draw does, from the caret's line, so the
                // clicked row maps to the text line shown there.
                const int lineHeight = std::max(1, cache.lineHeight());
                const int innerHeight = s_box.rect.height - 2 * kPadding;
                const int yOffset = std::max(0, (caretLine + 1) * lineHeight - innerHeight);
                const int wantLine =
                    s_box.multiline ? static_cast<int>((y - s_box.rect.top - kPadding + yOffset) / lineHeight) : 0;
                const double wantX = x - s_box.rect.left - kPadding + (s_box.multiline ? 0 : scrollOffset(caretX));
                size_t index = 0;
                for (int line = 0; line < wantLine && index < s_box.text.size(); ++index) {
                    if (s_box.text[index] == U'\n') {
                        ++line;
                    }
                }
                int px = 0;
                while (index < s_box.text.size() && s_box.text[index] != U'\n') {
                    const int advance = cache.get(shownCharacter(s_box.text[index])).advance;
                    // Picks the nearer boundary. With an advance of 10 at px 20, a click at 24
                    // puts the caret before the character and a click at 26 puts it after.
                    if (px + advance / 2.0 > wantX) {
                        break;
                    }
                    px += advance;
                    ++index;
                }
                s_box.caret = index;
                touch();
            } else {
                // Without a font, the caret goes to the end of the text.
                s_box.caret = s_box.text.size();
            }
        }
        return true;
    }
    if (button == GLFW_MOUSE_BUTTON_LEFT && action == GLFW_PRESS) {
        complete();
        hide();
    }
    return false;
}

void TextInputBox::draw() {
    tarvo2d::AppWindow* window = tarvo2d::AppWindow::getInstance();
    if (!s_box.shown || window == nullptr || window->getGLFWWindow() == nullptr || s_box.rect.width <= 0 ||
        s_box.rect.height <= 0) {
        return;
    }
    const float scale = window->getScale();
    const int height = clientHeight();
    // Box fields are in window units, and the framebuffer is larger by the window's scale, so each
    // value is scaled and rounded.
    auto px = [scale](double v) { return static_cast<int>(std::lround(v * scale)); };
    const int left = px(s_box.rect.left);
    // Framebuffer y grows upward, so the bottom edge is the client height minus top minus height.
    const int bottom = px(height - s_box.rect.top - s_box.rect.height);
    const int width = px(s_box.rect.width);
    const int boxHeight = px(s_box.rect.height);

    // The program, framebuffer and unpack buffer bindings are saved here and restored at the end,
    // because the attribute pushes below do not include them.
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    GLint framebuffer = 0;
    const bool hasFramebuffers = glBindFramebuffer != nullptr;
    if (hasFramebuffers) {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    }
    GLint unpackBuffer = 0;
    // Pixel unpack buffers need GL 2.1. While one is bound, glDrawPixels reads from it instead of
    // client memory, so it is unbound below.
    const bool hasPixelBuffers = glBindBuffer != nullptr && GLEW_VERSION_2_1;
    if (hasPixelBuffers) {
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    }
    // Pushes all server and client attributes, so the enables, scissor, blending and pixel store
    // settings changed below are undone by the pops.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);

    if (glUseProgram != nullptr) {
        glUseProgram(0);
    }
    if (hasFramebuffers && window->getDefaultFramebuffer() >= 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(window->getDefaultFramebuffer()));
    }
    if (hasPixelBuffers) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    // Turns off the tests and effects that could discard or alter the cleared and drawn pixels.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_DITHER);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_SCISSOR_TEST);

    // Frame and background.
    fill(left, bottom, width, boxHeight, 0.45f, 0.45f, 0.45f);
    // The inner fill leaves a 1-pixel grey frame around the white background.
    fill(left + 1, bottom + 1, width - 2, boxHeight - 2, 1.0f, 1.0f, 1.0f);

    GlyphCache& cache = glyphs();
    // The font is sized in framebuffer pixels, so text stays sharp on scaled displays.
    if (cache.setPixelSize(px(fontPixelSize()))) {
        const int innerLeft = left + px(kPadding);
        const int innerBottom = bottom + px(kPadding);
        const int innerWidth = width - 2 * px(kPadding);
        const int innerHeight = boxHeight - 2 * px(kPadding);
        const int lineHeight = std::max(1, cache.lineHeight());
        const int ascender = cache.ascender();

        int caretX = 0;
        int caretLine = 0;
        layoutPosition(s_box.caret, &caretX, &caretLine);
        const int xOffset = s_box.multiline ? 0 : scrollOffset(caretX);
        // Several lines scroll up so that the caret's line stays inside.
        const int yOffset = s_box.multiline ? std::max(0, (caretLine + 1) * lineHeight - innerHeight) : 0;
        // One line: centred vertically; several: from the top.
        const int firstBaseline = s_box.multiline
                                      ? innerBottom + innerHeight - ascender + yOffset
                                      : innerBottom + (innerHeight - lineHeight) / 2 + (lineHeight - ascender);

        // Clips the glyphs to the inner area, so scrolled text does not draw over the frame.
        glScissor(innerLeft, innerBottom, std::max(0, innerWidth), std::max(0, innerHeight));
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (glBlendEquation != nullptr) {
            glBlendEquation(GL_FUNC_ADD);
        }
        // Glyph rows are tightly packed bytes, which needs an alignment of 1 and no row length or
        // skips.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelZoom(1.0f, 1.0f);

        int penX = 0;
        int line = 0;
        for (char32_t c : s_box.text) {
            if (c == U'\n') {
                penX = 0;
                ++line;
                continue;
            }
            const Glyph& glyph = cache.get(shownCharacter(c));
            // Zero-size glyphs such as spaces draw nothing but still advance the pen.
            if (glyph.width > 0 && glyph.rows > 0 && glWindowPos2i != nullptr) {
                const int baseline = firstBaseline - line * lineHeight;
                // Places the bitmap's bottom-left corner: the pen plus the left bearing, and the
                // baseline plus the top bearing minus the row count.
                glWindowPos2i(innerLeft + penX - xOffset + glyph.left, baseline + glyph.top - glyph.rows);
                glDrawPixels(glyph.width, glyph.rows, GL_ALPHA, GL_UNSIGNED_BYTE, glyph.alpha.data());
            }
            penX += glyph.advance;
        }
        glDisable(GL_BLEND);

        // The caret blinks once a second, shown at once after every edit.
        const bool caretOn = std::fmod(glfwGetTime() - s_box.lastEdit, 1.0) < 0.5;
        if (caretOn) {
            const int baseline = firstBaseline - caretLine * lineHeight;
            const int caretLeft = innerLeft + caretX - xOffset;
            // The caret is drawn only when its column lies inside the inner area.
            if (caretLeft >= innerLeft && caretLeft < innerLeft + innerWidth) {
                // A 1-pixel-wide clear one line high, from the descent below the baseline up to
                // the ascender.
                glScissor(caretLeft, baseline - (lineHeight - ascender), 1, lineHeight);
                glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
            }
        }
    }

    glPopClientAttrib();
    glPopAttrib();
    // Bindings are restored after the pops, in reverse order of saving.
    if (hasPixelBuffers) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    }
    if (hasFramebuffers) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    }
    if (glUseProgram != nullptr) {
        glUseProgram(static_cast<GLuint>(program));
    }
}
