// Reading JSON text that comes from outside the program (update manifests,
// server packets, skeleton and atlas files): one parser for all of it that
// never recurses and refuses documents nested deeper than any real data is,
// so neither the parse nor code that walks the result recursively (writers,
// copies, readers) can exhaust the stack. And the one string escaper every
// piece of code that writes JSON text by hand uses.
// Needs: RapidJSON. Threads: any; the document belongs to the caller.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo2d {

// The deepest nesting of arrays and objects accepted (the document itself is
// level 1). Manifests and skeletons nest about ten levels; the rest is room
// for what applications send in Socket.IO events.
constexpr unsigned kMaxJsonDepth = 256;

// Parses `length` bytes at `text` (a NUL ends the text early, as RapidJSON
// reads it) into `document`. False, with `document` null, when the text is
// not one JSON value or nests deeper than kMaxJsonDepth.
[[nodiscard]] bool parseOutsideJson(rapidjson::Document& document, const char* text, size_t length);

// `text` as the inside of a JSON string: quotation mark and backslash
// escaped, line breaks and tabs as \n, \r, \t (and \b, \f), every other
// control character and DEL as \u00xx; valid UTF-8 passes through, and each
// byte that is not part of valid UTF-8 becomes U+FFFD, so the result is
// always valid JSON and UTF-8.
std::string jsonEscape(std::string_view text);

// Appends `text` as a JSON string literal (jsonEscape between quotes).
void appendJsonString(std::string* out, std::string_view text);

}  // namespace tarvo2d
