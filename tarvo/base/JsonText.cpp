/*
 * Parses JSON from outside the program with a RapidJSON reader in iterative mode, so the parser
 * never recurses, while a handler passes each event to the caller's document and refuses any array
 * or object opened past kMaxJsonDepth. Document::Populate drives the Parse functor, which records
 * success so that parseOutsideJson can reset the document to null on failure. The escaping half
 * walks the text one UTF-8 sequence at a time: utf8Length checks each sequence, and appendEscaped
 * copies valid multibyte sequences, escapes single bytes and replaces invalid bytes one at a time.
 */
#include "base/JsonText.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <cstdio>

namespace tarvo2d {

namespace {

// Passes the reader's events on to the document and stops the parse when
// arrays and objects open deeper than the limit.
class DepthLimitedHandler {
public:
    explicit DepthLimitedHandler(rapidjson::Document& document) : _document(document) {}

    bool Null() { return _document.Null(); }
    bool Bool(bool b) { return _document.Bool(b); }
    bool Int(int i) { return _document.Int(i); }
    bool Uint(unsigned u) { return _document.Uint(u); }
    bool Int64(int64_t i) { return _document.Int64(i); }
    bool Uint64(uint64_t u) { return _document.Uint64(u); }
    bool Double(double d) { return _document.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
        return _document.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return _document.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return _document.Key(text, length, copy); }
    bool StartObject() { return open() && _document.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --_depth;
        return _document.EndObject(members);
    }
    bool StartArray() { return open() && _document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --_depth;
        return _document.EndArray(elements);
    }

private:
    // The level is counted before the check, with the document itself at level 1, so the open at
    // level 257 returns false and the reader stops with an error.
    bool open() { return ++_depth <= kMaxJsonDepth; }

    rapidjson::Document& _document;
    unsigned _depth = 0;
};

// Runs the parse for Document::Populate, which builds the document from the
// events when the parse succeeds.
struct Parse {
    const char* text;
    size_t length;
    bool ok = false;

    bool operator()(rapidjson::Document& document) {
        rapidjson::MemoryStream bytes(text, length);
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(bytes);
        DepthLimitedHandler handler(document);
        rapidjson::Reader reader;
        // kParseIterativeFlag makes the reader keep its own stack instead of recursing, so deep
        // input cannot exhaust the call stack before the handler's limit is reached.
        ok = !reader.Parse<rapidjson::kParseIterativeFlag>(input, handler).IsError();
        return ok;
    }
};

}  // namespace

bool parseOutsideJson(rapidjson::Document& document, const char* text, size_t length) {
    // Nulled first so that a null text pointer also leaves the document null.
    document.SetNull();
    if (text == nullptr) {
        return false;
    }
    Parse parse{text, length};
    document.Populate(parse);
    if (!parse.ok) {
        document.SetNull();
    }
    return parse.ok;
}

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0.
size_t utf8Length(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    size_t n = 0;
    unsigned min = 0;
    unsigned code = 0;
    if (c < 0x80) {
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        // Lead byte 110xxxxx starts a two-byte sequence, and its low five bits begin the code
        // point; min catches overlong forms, e.g. C0 80 decodes to 0, which is below 0x80, so the
        // result is 0.
        n = 2, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Rejects overlong forms, values past the Unicode maximum and surrogate halves, e.g. ED A0 80
    // decodes to 0xD800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return n;
}

void appendEscaped(std::string* out, std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = utf8Length(text, i);
        if (n == 0) {
            *out += "\xEF\xBF\xBD";
            // Advances a single byte, so the bytes that follow are judged on their own: a
            // truncated E2 82 at the end yields two replacements.
            ++i;
            continue;
        }
        if (n > 1) {
            // Valid multibyte characters need no escape in JSON and are copied raw.
            out->append(text.substr(i, n));
        } else if (c == '"') {
            *out += "\\\"";
        } else if (c == '\\') {
            *out += "\\\\";
        } else if (c == '\n') {
            *out += "\\n";
        } else if (c == '\r') {
            *out += "\\r";
        } else if (c == '\t') {
            *out += "\\t";
        } else if (c == '\b') {
            *out += "\\b";
        } else if (c == '\f') {
            *out += "\\f";
        } else if (c < 0x20 || c == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            *out += buffer;
        } else {
            out->push_back(static_cast<char>(c));
        }
        i += n;
    }
}

}  // namespace

std::string jsonEscape(std::string_view text) {
    std::string out;
    // The reserve only covers a few escapes; longer output grows the string as usual.
    out.reserve(text.size() + 8);
    appendEscaped(&out, text);
    return out;
}

void appendJsonString(std::string* out, std::string_view text) {
    out->push_back('"');
    appendEscaped(out, text);
    out->push_back('"');
}

}  // namespace tarvo2d
