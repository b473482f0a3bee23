#include "base/JsonText.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>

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
        ok = !reader.Parse<rapidjson::kParseIterativeFlag>(input, handler).IsError();
        return ok;
    }
};

}  // namespace

bool parseOutsideJson(rapidjson::Document& document, const char* text, size_t length) {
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

}  // namespace tarvo2d
