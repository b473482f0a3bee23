// Property lists: reading (through SAXParser) into Value trees and writing
// Value trees back as XML property lists.
//
// `DictMaker` is the reader: a SAXDelegator that builds a dictionary or an
// array from the "dict", "array", "key", "string", "integer", "real", "true"
// and "false" elements; "data" and "date" are skipped. The writer produces
// the XML declaration, the property-list DOCTYPE and a "plist" version 1.0
// element holding the root dictionary or array, indented by four spaces.
//
// What the writer promises: a list it writes reads back as given, or it is
// not written at all. Through DictMaker (FileUtils' readers) every key and
// string reads back byte for byte and every real bit for bit; through the
// script's PlistParser.parse the same, but for infinities and NaN, which JSON
// has no number for (such a list parses as null there).
// - Keys and strings must be UTF-8 without U+0000. XML 1.0 has no form for
//   U+0000, and a lone surrogate (which a script text brings as its
//   three-byte form) is not UTF-8; a tree holding such a text anywhere is
//   refused whole, so a save never answers true with a text changed or cut.
// - A real is written as the shortest decimal text that reads back as the
//   same double (exponent form where that is shorter: "0.1", "5e-324",
//   "-0", "1e+23"); a float as the double of its value. An infinity is
//   "inf" or "-inf", a NaN "nan" (it reads back as a NaN, whatever its sign
//   and payload were). The reader reads reals with strtod, which rounds
//   correctly, so the old fixed 16-decimal texts of earlier saves still read.
// - An "integer" reads as an INTEGER when it is in the range of int, and as
//   the nearest double beyond it (other tools write 64-bit integers there;
//   the writer itself writes such numbers as reals).
//
// Needs: base/SAXParser.h, base/Value.h, tinyxml2. It reads bytes only
// (FileUtils reads property-list files).
// Threads: one DictMaker per read, on one thread; the writers may be called
// from any thread.
#pragma once

#include "base/SAXParser.h"
#include "base/Value.h"

#include <deque>
#include <string>

namespace tarvo2d {

class DictMaker : public SAXDelegator {
public:
    enum class SAXState { NONE = 0, KEY = 1, DICT = 2, INT = 3, REAL = 4, STRING = 5, ARRAY = 6 };
    enum SAXResult { SAX_RESULT_NONE = 0, SAX_RESULT_DICT = 1, SAX_RESULT_ARRAY = 2 };

    DictMaker() = default;
    DictMaker(const DictMaker&) = delete;
    DictMaker& operator=(const DictMaker&) = delete;

    // Each reader returns a copy of its result; no bytes or a document of
    // the other root kind gives an empty container.
    ValueMap readDictionaryFromData(const char* fileData, size_t fileSize);
    ValueVector readArrayFromData(const char* fileData, size_t fileSize);

    void startElement(void* ctx, const char* name, const char** atts) override;
    void endElement(void* ctx, const char* name) override;
    void textHandler(void* ctx, const char* s, int len) override;

private:
    // Stores a finished value in the open container; ignored when none is.
    void storeValue(Value&& value);

    SAXResult _resultType = SAX_RESULT_NONE;
    ValueMap _rootDict;
    ValueVector _rootArray;
    std::string _curKey;
    std::string _curValue;
    SAXState _state = SAXState::NONE;
    ValueMap* _curDict = nullptr;
    ValueVector* _curArray = nullptr;
    std::deque<ValueMap*> _dictStack;
    std::deque<ValueVector*> _arrayStack;
    std::deque<SAXState> _stateStack;
    // Root containers of the kind not asked for are read into these and
    // dropped, so nothing ever writes through a missing container.
    ValueMap _ignoredDict;
    ValueVector _ignoredArray;
};

// The system identifier written in the DOCTYPE of every property list.
extern const char* const kPlistDtdUrl;

// Serialises a property list with a dictionary or array root into its XML
// text, the bytes a file holds (FileUtils writes them atomically). Values of
// kinds a property list cannot hold (none, byte, unsigned, integer-key map)
// get no element; inside a dictionary their "key" element is still written.
// False, and `out` untouched, when a key or string anywhere in the tree is
// not UTF-8 or holds U+0000 (see the top of this file).
bool plistTextFromValueMap(const ValueMap& dict, std::string* out);
bool plistTextFromValueVector(const ValueVector& array, std::string* out);

// Whether `text` can be a key or string of a property list.
bool isPlistText(const std::string& text);

}  // namespace tarvo2d
