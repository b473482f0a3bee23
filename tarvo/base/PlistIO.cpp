#include "base/PlistIO.h"

#include "base/StringUtils.h"

#include <tinyxml2.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tarvo2d {

const char* const kPlistDtdUrl = "http://www.apple.com/DTDs/PropertyList-1.0.dtd";

namespace {

// The value of an "integer" element: its leading number, read as atoi
// reads it (white space, a sign, decimal digits; what follows is ignored,
// and no digits give 0). A number in the range of int is an INTEGER; one
// beyond it, as other tools write 64-bit integers (millisecond times,
// identifiers, byte sizes), is the nearest DOUBLE, exact up to 2^53.
Value integerValue(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    const char* const start = p;
    if (*p == '+' || *p == '-') {
        ++p;
    }
    const char* const digits = p;
    while (*p >= '0' && *p <= '9') {
        ++p;
    }
    if (p == digits) {
        return Value(0);
    }
    // Only the sign and digits go to strtod, which rounds correctly however
    // many digits there are.
    const double number = std::strtod(std::string(start, p).c_str(), nullptr);
    if (number >= static_cast<double>(INT_MIN) && number <= static_cast<double>(INT_MAX)) {
        return Value(static_cast<int>(number));
    }
    return Value(number);
}

}  // namespace

ValueMap DictMaker::readDictionaryFromData(const char* fileData, size_t fileSize) {
    _resultType = SAX_RESULT_DICT;
    SAXParser parser;
    parser.setDelegator(this);
    parser.parse(fileData, fileSize);
    return _rootDict;
}

ValueVector DictMaker::readArrayFromData(const char* fileData, size_t fileSize) {
    _resultType = SAX_RESULT_ARRAY;
    SAXParser parser;
    parser.setDelegator(this);
    parser.parse(fileData, fileSize);
    return _rootArray;
}

void DictMaker::startElement(void* /*ctx*/, const char* name, const char** /*atts*/) {
    const std::string element = name != nullptr ? name : "";
    if (element == "dict") {
        if (_stateStack.empty()) {
            // A root dictionary: the result, or dropped when an array is read.
            _curDict = _resultType == SAX_RESULT_DICT ? &_rootDict : &_ignoredDict;
        } else if (_stateStack.back() == SAXState::ARRAY) {
            ValueVector& parent = *_arrayStack.back();
            parent.push_back(Value(ValueMap()));
            _curDict = &parent.back().asValueMap();
        } else {
            ValueMap& parent = *_dictStack.back();
            parent[_curKey] = Value(ValueMap());
            _curDict = &parent[_curKey].asValueMap();
        }
        _state = SAXState::DICT;
        _stateStack.push_back(SAXState::DICT);
        _dictStack.push_back(_curDict);
    } else if (element == "key") {
        // A key is its whole text, which may come in several pieces or, for
        // the empty key "", none at all.
        _curKey.clear();
        _state = SAXState::KEY;
    } else if (element == "integer") {
        _state = SAXState::INT;
    } else if (element == "real") {
        _state = SAXState::REAL;
    } else if (element == "string") {
        _state = SAXState::STRING;
    } else if (element == "array") {
        if (_stateStack.empty()) {
            _curArray = _resultType == SAX_RESULT_ARRAY ? &_rootArray : &_ignoredArray;
        } else if (_stateStack.back() == SAXState::DICT) {
            ValueMap& parent = *_dictStack.back();
            parent[_curKey] = Value(ValueVector());
            _curArray = &parent[_curKey].asValueVector();
        } else {
            ValueVector& parent = *_arrayStack.back();
            parent.push_back(Value(ValueVector()));
            _curArray = &parent.back().asValueVector();
        }
        _state = SAXState::ARRAY;
        _stateStack.push_back(SAXState::ARRAY);
        _arrayStack.push_back(_curArray);
    } else {
        _state = SAXState::NONE;
    }
}

void DictMaker::storeValue(Value&& value) {
    if (_stateStack.empty()) {
        return;  // no open container: nothing can hold it
    }
    // The innermost open container of the kind on top receives the value.
    if (_stateStack.back() == SAXState::ARRAY) {
        _arrayStack.back()->push_back(std::move(value));
    } else {
        (*_dictStack.back())[_curKey] = std::move(value);
    }
}

void DictMaker::endElement(void* /*ctx*/, const char* name) {
    const std::string element = name != nullptr ? name : "";
    if (element == "dict") {
        if (!_stateStack.empty() && !_dictStack.empty()) {
            _stateStack.pop_back();
            _dictStack.pop_back();
            if (!_dictStack.empty()) {
                _curDict = _dictStack.back();
            }
        }
    } else if (element == "array") {
        if (!_stateStack.empty() && !_arrayStack.empty()) {
            _stateStack.pop_back();
            _arrayStack.pop_back();
            if (!_arrayStack.empty()) {
                _curArray = _arrayStack.back();
            }
        }
    } else if (element == "true") {
        storeValue(Value(true));
    } else if (element == "false") {
        storeValue(Value(false));
    } else if (element == "string" || element == "integer" || element == "real") {
        if (element == "string") {
            storeValue(Value(_curValue));
        } else if (element == "integer") {
            storeValue(integerValue(_curValue));
        } else {
            // strtod rounds correctly: the writer's shortest texts, exponents,
            // subnormals, -0, "inf" and "nan" read back as written.
            storeValue(Value(strtod(_curValue.c_str(), nullptr)));
        }
        _curValue.clear();
    }
    _state = SAXState::NONE;
}

void DictMaker::textHandler(void* /*ctx*/, const char* s, int len) {
    if (_state == SAXState::NONE || s == nullptr || len < 0) {
        return;
    }
    const std::string text(s, static_cast<size_t>(len));
    switch (_state) {
        case SAXState::KEY:
            _curKey.append(text);
            break;
        case SAXState::INT:
        case SAXState::REAL:
        case SAXState::STRING:
            _curValue.append(text);
            break;
        default:
            break;
    }
}

bool isPlistText(const std::string& text) {
    return text.find('\0') == std::string::npos && isUtf8Text(text);
}

namespace {

// Whether every key and string of the tree can be written (see the header).
bool holdsOnlyPlistText(const Value& value);

bool holdsOnlyPlistText(const ValueMap& dict) {
    for (const auto& entry : dict) {
        if (!isPlistText(entry.first) || !holdsOnlyPlistText(entry.second)) {
            return false;
        }
    }
    return true;
}

bool holdsOnlyPlistText(const ValueVector& array) {
    for (const Value& item : array) {
        if (!holdsOnlyPlistText(item)) {
            return false;
        }
    }
    return true;
}

bool holdsOnlyPlistText(const Value& value) {
    switch (value.getType()) {
        case Value::Type::STRING:
            return isPlistText(value.asString());
        case Value::Type::VECTOR:
            return holdsOnlyPlistText(value.asValueVector());
        case Value::Type::MAP:
            return holdsOnlyPlistText(value.asValueMap());
        default:
            return true;  // the integer-key map gets no element
    }
}

// The shortest text that reads back as `number` (see the header).
std::string realText(double number) {
    if (std::isnan(number)) {
        return "nan";
    }
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, number);
    return std::string(text, result.ptr);
}

tinyxml2::XMLElement* elementForValue(const Value& value, tinyxml2::XMLDocument& doc);

tinyxml2::XMLElement* elementForMap(const ValueMap& dict, tinyxml2::XMLDocument& doc) {
    tinyxml2::XMLElement* node = doc.NewElement("dict");
    for (const auto& entry : dict) {
        tinyxml2::XMLElement* key = doc.NewElement("key");
        key->InsertEndChild(doc.NewText(entry.first.c_str()));
        node->InsertEndChild(key);
        if (tinyxml2::XMLElement* child = elementForValue(entry.second, doc)) {
            node->InsertEndChild(child);
        }
    }
    return node;
}

tinyxml2::XMLElement* elementForVector(const ValueVector& array, tinyxml2::XMLDocument& doc) {
    tinyxml2::XMLElement* node = doc.NewElement("array");
    for (const Value& item : array) {
        if (tinyxml2::XMLElement* child = elementForValue(item, doc)) {
            node->InsertEndChild(child);
        }
    }
    return node;
}

tinyxml2::XMLElement* textElement(const char* name, const std::string& text, tinyxml2::XMLDocument& doc) {
    tinyxml2::XMLElement* node = doc.NewElement(name);
    node->InsertEndChild(doc.NewText(text.c_str()));
    return node;
}

tinyxml2::XMLElement* elementForValue(const Value& value, tinyxml2::XMLDocument& doc) {
    switch (value.getType()) {
        case Value::Type::INTEGER:
            return textElement("integer", value.asString(), doc);
        case Value::Type::FLOAT:
        case Value::Type::DOUBLE:
            return textElement("real", realText(value.asDouble()), doc);
        case Value::Type::BOOLEAN:
            return doc.NewElement(value.asBool() ? "true" : "false");
        case Value::Type::STRING:
            return textElement("string", value.asString(), doc);
        case Value::Type::VECTOR:
            return elementForVector(value.asValueVector(), doc);
        case Value::Type::MAP:
            return elementForMap(value.asValueMap(), doc);
        default:
            return nullptr;  // none, byte, unsigned, integer-key map
    }
}

// The printer of property lists: tinyxml2's indented layout, with text
// written so that every key and string reads back exactly as it was:
// - "&", "<" and ">" as entities;
// - CR as "&#13;": a reader turns a raw CR (and CR LF) into LF;
// - a text made only of blanks (space, tab, LF, CR) with every character as
//   a character reference: the reader drops a whitespace-only text between
//   two tags, taking it for layout;
// - the other control characters below U+0020 as character references:
//   XML 1.0 allows none of them raw, and the reader turns each reference
//   back into its character (a strict XML 1.0 reader refuses both forms).
// Tab and LF elsewhere stay as they are. A NUL cannot be held at all: text
// ends at the first one.
class PlistPrinter : public tinyxml2::XMLPrinter {
public:
    PlistPrinter() : tinyxml2::XMLPrinter(nullptr, false) {}

    bool Visit(const tinyxml2::XMLText& text) override {
        // An empty push closes the start tag and marks the element as one
        // holding text, so its end tag follows on the same line.
        PushText("");
        const char* value = text.Value();
        const bool allBlank = value[strspn(value, " \t\n\r")] == '\0';
        std::string out;
        for (const char* c = value; *c != '\0'; ++c) {
            const auto byte = static_cast<unsigned char>(*c);
            if (*c == '&') {
                out += "&amp;";
            } else if (*c == '<') {
                out += "&lt;";
            } else if (*c == '>') {
                out += "&gt;";
            } else if (byte < 0x20 && (allBlank || (*c != '\t' && *c != '\n'))) {
                out += "&#" + std::to_string(byte) + ";";
            } else if (*c == ' ' && allBlank) {
                out += "&#32;";
            } else {
                out += *c;
            }
        }
        Write(out.c_str(), out.size());
        return true;
    }
};

std::string printPlist(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* root) {
    doc.InsertEndChild(doc.NewDeclaration(R"(xml version="1.0" encoding="UTF-8")"));
    const std::string doctype =
        std::string(R"(DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" ")") + kPlistDtdUrl + "\"";
    doc.InsertEndChild(doc.NewUnknown(doctype.c_str()));
    tinyxml2::XMLElement* plist = doc.NewElement("plist");
    plist->SetAttribute("version", "1.0");
    doc.InsertEndChild(plist);
    plist->InsertEndChild(root);
    PlistPrinter printer;
    doc.Print(&printer);
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}

}  // namespace

bool plistTextFromValueMap(const ValueMap& dict, std::string* out) {
    if (!holdsOnlyPlistText(dict)) {
        return false;
    }
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    *out = printPlist(doc, elementForMap(dict, doc));
    return true;
}

bool plistTextFromValueVector(const ValueVector& array, std::string* out) {
    if (!holdsOnlyPlistText(array)) {
        return false;
    }
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    *out = printPlist(doc, elementForVector(array, doc));
    return true;
}

}  // namespace tarvo2d
