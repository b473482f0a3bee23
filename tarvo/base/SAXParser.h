// Event-driven (SAX-style) XML reading over tinyxml2.
//
// `SAXParser` parses a document with tinyxml2 and walks it, reporting element
// starts (with their attributes), element ends and text to a `SAXDelegator`.
// The property-list reader (base/PlistIO.h) and the script binding's
// property-list-to-JSON converter are delegators.
//
// Needs: tinyxml2. It reads bytes only: platform/FileUtils.h reads a file
// into a parser (parseXmlFile).
// Threads: a parser and its delegator are used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>

namespace tarvo2d {

class SAXParser;

// Receives the events of one walk. `ctx` is the reporting SAXParser.
class SAXDelegator {
public:
    virtual ~SAXDelegator() = default;
    // `atts` is a null-terminated array: name, value, name, value, ... in
    // document order; valid only during the call.
    virtual void startElement(void* ctx, const char* name, const char** atts) = 0;
    virtual void endElement(void* ctx, const char* name) = 0;
    // `s` holds `len` bytes (not necessarily NUL-terminated for the callee).
    virtual void textHandler(void* ctx, const char* s, int len) = 0;
};

class SAXParser {
public:
    SAXParser() = default;

    // Answers true; nothing to set up.
    bool init(const char* encoding);
    // The delegator is borrowed; it must outlive every `parse`.
    void setDelegator(SAXDelegator* delegator);

    // Parses the bytes (entities processed, whitespace preserved) and walks
    // the document, answering true. Blanks between elements are layout and
    // not reported; the blank content of an element with nothing else in it
    // (<string> </string>) is its text and is reported, line ends read as
    // LF. The parse result is not consulted:
    // malformed XML reports whatever tinyxml2 kept of the document (it drops
    // everything on an error) and still answers true. Only the `dataLength`
    // bytes are read; a null pointer reads nothing.
    bool parse(const char* xmlData, size_t dataLength);

    // Forwarders to the delegator, with `parser` as the context.
    static void startElement(void* parser, const char* name, const char** atts);
    static void endElement(void* parser, const char* name);
    static void textHandler(void* parser, const char* name, int len);

private:
    SAXDelegator* _delegator = nullptr;
};

}  // namespace tarvo2d
