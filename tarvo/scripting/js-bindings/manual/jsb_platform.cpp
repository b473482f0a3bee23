/*
 * Gives script a `jsb.loadFont` function and the scanner it relies on. `fontUrlFileName` tries
 * each "url(" in turn and uses `skipBlanks`, `closesAt` and `lineTerminatorAt` to find the same
 * text a lazy regular expression would. `JSB_loadFont` turns the found name into a full path and
 * records it under the family in the canvas's family map. `registerLoadFont` puts the function on
 * the `jsb` namespace object.
 */
#include "scripting/js-bindings/manual/jsb_platform.h"

#include "2d/CanvasRenderingContext2D.h"
#include "platform/FileUtils.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

namespace {

// ECMAScript \s, as far as the source's bytes show it (ASCII blanks, and the
// UTF-8 forms of NBSP, BOM, U+1680, U+2000-U+200A, U+2028/9, U+202F, U+205F
// and U+3000). Answers the length of the blank at `i`, 0 when none.
size_t blankAt(const std::string& s, size_t i) {
    // A read past the end gives 0, which matches no blank, so a multi-byte check near the end of
    // the string fails instead of reading out of range.
    const auto byte = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned c = byte(i);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    if (c == 0xc2 && byte(i + 1) == 0xa0) return 2;
    if (c == 0xef && byte(i + 1) == 0xbb && byte(i + 2) == 0xbf) return 3;
    if (c == 0xe1 && byte(i + 1) == 0x9a && byte(i + 2) == 0x80) return 3;
    if (c == 0xe3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) return 3;
    if (c == 0xe2 && byte(i + 1) == 0x80) {
        const unsigned d = byte(i + 2);
        if ((d >= 0x80 && d <= 0x8a) || d == 0xa8 || d == 0xa9 || d == 0xaf) return 3;
    }
    if (c == 0xe2 && byte(i + 1) == 0x81 && byte(i + 2) == 0x9f) return 3;
    return 0;
}

// Returns the first index at or after `i` that starts no blank: `s.size()` when only blanks
// remain, and `i` unchanged when `i` is already at or past the end.
size_t skipBlanks(const std::string& s, size_t i) {
    while (i < s.size()) {
        const size_t n = blankAt(s, i);
        if (n == 0) break;
        i += n;
    }
    return i;
}

// Callers must pass `i < s.size()`; the three-byte form is only tested when two more bytes exist.
bool lineTerminatorAt(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n' || c == '\r') return true;
    return c == 0xe2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
           (static_cast<unsigned char>(s[i + 2]) == 0xa8 || static_cast<unsigned char>(s[i + 2]) == 0xa9);
}

// True when \s*'\s*\) matches at `i`.
bool closesAt(const std::string& s, size_t i) {
    i = skipBlanks(s, i);
    if (i >= s.size() || s[i] != '\'') return false;
    i = skipBlanks(s, i + 1);
    return i < s.size() && s[i] == ')';
}

bool JSB_loadFont(se::CallState& s) {
    const se::ValueList& args = s.args();
    // Fewer than two arguments is a script error; any arguments beyond two are ignored.
    if (args.size() < 2) {
        se::bind::reportArgumentCount(SE_BIND_SITE(JSB_loadFont), args.size(), 2);
        return false;
    }
    s.rval().setNull();
    std::string family;
    std::string source;
    // The conversion results are not checked; an empty file name skips the path lookup and ends in
    // the missing-font branch below.
    seval_to_std_string(args[0], &family);
    seval_to_std_string(args[1], &source);
    const std::string fileName = fontUrlFileName(source);
    const std::string fullPath = fileName.empty() ? std::string() : tarvo2d::FileUtils::getInstance()->fullPathForFilename(fileName);
    // A missing file still answers true with a null result, so script sees null and no exception.
    if (fullPath.empty()) {
        se::logError("E/jswrapper (%d): Font (%s) doesn't exist!\n", __LINE__, fileName.c_str());
        return true;
    }
    // `emplace` does nothing for a family already in the map, yet the family name is still
    // answered.
    tarvo2d::fontFamilyNameMap().emplace(family, fullPath);
    s.rval().setString(family);
    return true;
}

const se::bind::Member kLoadFontFunctions[] = {
    SE_ROW_FUNC("loadFont", JSB_loadFont),
};

}  // namespace

std::string fontUrlFileName(const std::string& source) {
    // url\(\s*'\s*(.*?)\s*'\s*\) : the first place it matches.
    for (size_t at = source.find("url("); at != std::string::npos; at = source.find("url(", at + 1)) {
        // Blanks after "url(" are skipped; a position with no quote there moves the search on to
        // the next "url(".
        size_t i = skipBlanks(source, at + 4);
        if (i >= source.size() || source[i] != '\'') continue;
        const size_t start = skipBlanks(source, i + 1);
        // `end` runs up to `source.size()` inclusive so the close can be tried at the very end.
        // The first `end` where quote and parenthesis follow gives the shortest name. For example,
        // "url( ' a.ttf ' )" gives `start` 7 and `end` 12, so the answer is "a.ttf".
        for (size_t end = start; end <= source.size(); ++end) {
            if (closesAt(source, end)) {
                return source.substr(start, end - start);
            }
            // A line terminator before the close abandons this "url(", as a regex dot would not
            // cross it, and the outer loop tries the next one.
            if (end < source.size() && lineTerminatorAt(source, end)) break;
        }
    }
    return std::string();
}

bool registerLoadFont(se::Object* global) {
    se::Object* jsb = se::bind::namespaceObject(global, "jsb");
    // The result of `defineFunctions` is not checked, so registration always answers true.
    se::bind::defineFunctions(jsb, kLoadFontFunctions);
    jsb->decRef();
    return true;
}
