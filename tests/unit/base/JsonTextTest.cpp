// [JsonText] the one parser of outside JSON: nesting up to the limit is read,
// deeper is refused without recursion, and a failure leaves a null document.
#include "base/JsonText.h"

#include "support/DeepJson.h"

#include <gtest/gtest.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

namespace {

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

}  // namespace
