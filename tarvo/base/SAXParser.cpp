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

bool SAXParser::init(const char* /*encoding*/) {
    return true;
}

void SAXParser::setDelegator(SAXDelegator* delegator) {
    _delegator = delegator;
}

bool SAXParser::parse(const char* xmlData, size_t dataLength) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (xmlData != nullptr && dataLength > 0) {
        document.Parse(xmlData, dataLength);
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
