#include "base/SAXParser.h"

#include <tinyxml2.h>

#include <cstring>
#include <vector>

namespace tarvo2d {

// Walks a tinyxml2 document and reports to a SAXParser. Every visit answers
// true, so the walk always covers the whole document.
class XmlSaxHander : public tinyxml2::XMLVisitor {
public:
    explicit XmlSaxHander(SAXParser* parser) : _parser(parser) {}

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* firstAttribute) override {
        std::vector<const char*> attributes;
        for (const tinyxml2::XMLAttribute* attr = firstAttribute; attr != nullptr; attr = attr->Next()) {
            attributes.push_back(attr->Name());
            attributes.push_back(attr->Value());
        }
        attributes.push_back(nullptr);
        SAXParser::startElement(_parser, element.Value(), attributes.data());
        return true;
    }

    bool VisitExit(const tinyxml2::XMLElement& element) override {
        SAXParser::endElement(_parser, element.Value());
        return true;
    }

    bool Visit(const tinyxml2::XMLText& text) override {
        const char* value = text.Value();
        if (value != nullptr) {
            SAXParser::textHandler(_parser, value, static_cast<int>(strlen(value)));
        }
        return true;
    }

    bool Visit(const tinyxml2::XMLComment&) override { return true; }
    bool Visit(const tinyxml2::XMLDeclaration&) override { return true; }
    bool Visit(const tinyxml2::XMLUnknown&) override { return true; }

private:
    SAXParser* _parser;
};

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the construct that starts at `from` ends (one past its last byte),
// or `size` when it is not closed: the first `close` at or after `from`.
size_t skipTo(const char* data, size_t size, size_t from, const char* close) {
    const size_t closeSize = std::strlen(close);
    for (size_t i = from; i + closeSize <= size; ++i) {
        if (std::memcmp(data + i, close, closeSize) == 0) {
            return i + closeSize;
        }
    }
    return size;
}

// One past the ">" that ends a tag starting at `from`; quoted attribute
// values may hold ">".
size_t skipTag(const char* data, size_t size, size_t from) {
    char quote = '\0';
    for (size_t i = from; i < size; ++i) {
        const char c = data[i];
        if (quote != '\0') {
            quote = c == quote ? '\0' : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return size;
}

bool startsWith(const char* data, size_t size, size_t at, const char* text) {
    const size_t length = std::strlen(text);
    return at + length <= size && std::memcmp(data + at, text, length) == 0;
}

// tinyxml2 drops a text made only of blanks, taking it for layout, so an
// element whose whole content is blanks (<string> </string>) would read as
// empty. This writes such content as character references, which tinyxml2
// keeps (line ends normalised first, as XML reads a raw CR LF or CR as LF).
// Blanks between elements, and everything inside comments, CDATA sections,
// processing instructions and declarations, stay as they are. False (and
// `out` untouched) when there is no such content.
bool withBlankContentKept(const char* data, size_t size, std::string* out) {
    std::string result;
    size_t copied = 0;  // bytes of `data` already in `result`
    bool afterStartTag = false;
    size_t i = 0;
    while (i < size) {
        if (data[i] != '<') {
            size_t end = i;
            while (end < size && data[end] != '<') {
                ++end;
            }
            bool blank = true;
            for (size_t k = i; k < end && blank; ++k) {
                blank = isBlank(data[k]);
            }
            if (afterStartTag && blank && startsWith(data, size, end, "</")) {
                result.append(data + copied, i - copied);
                for (size_t k = i; k < end; ++k) {
                    if (data[k] == '\r') {
                        if (k + 1 < end && data[k + 1] == '\n') {
                            continue;  // the LF that follows stands for both
                        }
                        result += "&#10;";
                    } else {
                        result += data[k] == ' ' ? "&#32;" : data[k] == '\t' ? "&#9;" : "&#10;";
                    }
                }
                copied = end;
            }
            afterStartTag = false;
            i = end;
            continue;
        }
        size_t end;
        bool startTag = false;
        if (startsWith(data, size, i, "<!--")) {
            end = skipTo(data, size, i + 4, "-->");
        } else if (startsWith(data, size, i, "<![CDATA[")) {
            end = skipTo(data, size, i + 9, "]]>");
        } else if (startsWith(data, size, i, "<?")) {
            end = skipTo(data, size, i + 2, "?>");
        } else if (startsWith(data, size, i, "<!")) {
            end = skipTo(data, size, i + 2, ">");  // a declaration ends at its first ">", as tinyxml2 reads it
        } else if (startsWith(data, size, i, "</")) {
            end = skipTag(data, size, i + 2);
        } else {
            end = skipTag(data, size, i + 1);
            // Not an empty-element tag (<x/>).
            startTag = end <= size && end >= i + 2 && data[end - 1] == '>' && data[end - 2] != '/';
        }
        afterStartTag = startTag;
        i = end;
    }
    if (copied == 0) {
        return false;
    }
    result.append(data + copied, size - copied);
    out->swap(result);
    return true;
}

}  // namespace

bool SAXParser::init(const char* /*encoding*/) {
    return true;
}

void SAXParser::setDelegator(SAXDelegator* delegator) {
    _delegator = delegator;
}

bool SAXParser::parse(const char* xmlData, size_t dataLength) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (xmlData != nullptr && dataLength > 0) {
        std::string kept;
        if (withBlankContentKept(xmlData, dataLength, &kept)) {
            document.Parse(kept.data(), kept.size());
        } else {
            document.Parse(xmlData, dataLength);
        }
    }
    XmlSaxHander handler(this);
    return document.Accept(&handler);
}

void SAXParser::startElement(void* parser, const char* name, const char** atts) {
    auto* self = static_cast<SAXParser*>(parser);
    if (self != nullptr && self->_delegator != nullptr) {
        self->_delegator->startElement(self, name, atts);
    }
}

void SAXParser::endElement(void* parser, const char* name) {
    auto* self = static_cast<SAXParser*>(parser);
    if (self != nullptr && self->_delegator != nullptr) {
        self->_delegator->endElement(self, name);
    }
}

void SAXParser::textHandler(void* parser, const char* name, int len) {
    auto* self = static_cast<SAXParser*>(parser);
    if (self != nullptr && self->_delegator != nullptr) {
        self->_delegator->textHandler(self, name, len);
    }
}

}  // namespace tarvo2d
