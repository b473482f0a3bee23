// [JsonText] the one parser of outside JSON: nesting up to the limit is read,
// deeper is refused without recursion, and a failure leaves a null document.
// The one string escaper: every text becomes valid JSON that reads back as
// the same text (invalid UTF-8 bytes as U+FFFD).
#include "base/JsonText.h"

#include "support/DeepJson.h"

#include <gtest/gtest.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

namespace {

using tarvo2d::appendJsonString;
using tarvo2d::jsonEscape;
using tarvo2d::kMaxJsonDepth;
using tarvo2d::parseOutsideJson;
using tarvo_test::nestedArrays;

std::string written(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool parses(const std::string& text, rapidjson::Document& document) {
    return parseOutsideJson(document, text.data(), text.size());
}

TEST(JsonText, NestingUpToTheLimitIsReadAndDeeperIsRefused) {
    struct Case {
        std::string text;
        bool ok;
    } cases[] = {
        {nestedArrays(kMaxJsonDepth, "1"), true},
        {nestedArrays(kMaxJsonDepth - 1, "{\"a\":[2]}"), false},  // object and array: two levels more
        {nestedArrays(kMaxJsonDepth - 2, "{\"a\":[2]}"), true},
        {nestedArrays(kMaxJsonDepth + 1), false},
        {nestedArrays(tarvo_test::kDeepJson), false},
        {std::string(tarvo_test::kDeepJson, '['), false},  // never closed
        {"{\"k\":" + nestedArrays(tarvo_test::kDeepJson) + "}", false},
        {std::string(tarvo_test::kDeepJson, '{'), false},
    };
    for (const Case& c : cases) {
        rapidjson::Document document;
        EXPECT_EQ(parses(c.text, document), c.ok) << c.text.substr(0, 40) << " (" << c.text.size() << " bytes)";
        if (c.ok) {
            EXPECT_EQ(written(document), c.text);
        } else {
            EXPECT_TRUE(document.IsNull());
        }
    }
}

TEST(JsonText, ValuesAndFailuresAsRapidJsonReadsThem) {
    rapidjson::Document document;
    ASSERT_TRUE(parses("{\"a\":[1,-2,3.5,true,null,\"x\\u00e9\"],\"b\":{}}", document));
    EXPECT_EQ(written(document), "{\"a\":[1,-2,3.5,true,null,\"x\xc3\xa9\"],\"b\":{}}");
    ASSERT_TRUE(document["a"].IsArray());
    EXPECT_EQ(document["a"][1].GetInt(), -2);
    // A failure after a success leaves the document null, not the old value.
    for (const char* bad : {"", "{", "[1,]", "{} {}", "{\"a\" 1}", "nul"}) {
        EXPECT_FALSE(parses(bad, document)) << bad;
        EXPECT_TRUE(document.IsNull()) << bad;
    }
    // Only `length` bytes are read; a NUL ends the text.
    EXPECT_TRUE(parseOutsideJson(document, "[1]garbage", 3));
    EXPECT_TRUE(parses(std::string("[1]\0garbage", 11), document));
    EXPECT_FALSE(parseOutsideJson(document, nullptr, 0));
}

TEST(JsonText, EscaperKeepsLineBreaksAndEveryTextValidJson) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"back\\slash\\", "back\\\\slash\\\\"},
        {"line\nbreak\r\ntab\t", "line\\nbreak\\r\\ntab\\t"},
        {"\b\f", "\\b\\f"},
        {std::string("nul\0x", 5), "nul\\u0000x"},
        {"\x01\x1f\x7f", "\\u0001\\u001f\\u007f"},
        {"/ ' ~", "/ ' ~"},
        {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},  // UTF-8 passes through
        {"\xE2\x80\xA8", "\xE2\x80\xA8"},
        {"bad\xFFtail", "bad\xEF\xBF\xBDtail"},                     // invalid byte
        {"\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD"},                   // cut sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                   // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonEscape(c.in), c.out) << c.in;
        std::string literal = "x";
        appendJsonString(&literal, c.in);
        EXPECT_EQ(literal, "x\"" + c.out + "\"");
        // Valid JSON that reads back as the text (invalid bytes as U+FFFD).
        rapidjson::Document document;
        ASSERT_TRUE(parseOutsideJson(document, literal.data() + 1, literal.size() - 1)) << literal;
        ASSERT_TRUE(document.IsString());
        std::string back(document.GetString(), document.GetStringLength());
        if (c.out.find("\xEF\xBF\xBD") == std::string::npos) {
            EXPECT_EQ(back, c.in);
        }
    }
}

}  // namespace
