// Property lists: reading (through SAXParser) into Value trees and writing
// Value trees back as XML property lists.
//
// `DictMaker` is the reader: a SAXDelegator that builds a dictionary or an
// array from the "dict", "array", "key", "string", "integer", "real", "true"
// and "false" elements; "data" and "date" are skipped. The writer produces
// the XML declaration, the property-list DOCTYPE and a "plist" version 1.0
// element holding the root dictionary or array, indented by four spaces.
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
std::string plistTextFromValueMap(const ValueMap& dict);
std::string plistTextFromValueVector(const ValueVector& array);

}  // namespace tarvo2d
