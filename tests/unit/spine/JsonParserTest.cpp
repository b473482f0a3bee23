// The skeleton JSON parser: number values against the digit-by-digit
// arithmetic, keys (escaped, differently capitalised, duplicated), the tree's
// independence from the caller's text, large documents, error positions and
// reads that stay inside every cut of a text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "editor-support/spine/Json.h"

using namespace spine;

namespace {

// Numbers as the format defines them: digits accumulated in double precision, the fraction divided by
// 10^n, the sign, then the exponent applied as a multiplication or division by 10^e.
double referenceNumber(const char* p) {
    double r = 0;
    bool negative = *p == '-';
    if (negative) ++p;
    while (*p >= '0' && *p <= '9') r = r * 10 + (*p++ - '0');
    if (*p == '.') {
        ++p;
        double f = 0;
        int n = 0;
        while (*p >= '0' && *p <= '9') {
            f = f * 10 + (*p++ - '0');
            ++n;
        }
        r += f / pow(10.0, n);
    }
    if (negative) r = -r;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool down = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        double e = 0;
        while (*p >= '0' && *p <= '9') e = e * 10 + (*p++ - '0');
        r = down ? r / pow(10.0, e) : r * pow(10.0, e);
    }
    return r;
}

int truncated(double r) {
    if (r != r) return 0;
    if (r >= 2147483647.0) return 2147483647;
    if (r <= -2147483648.0) return -2147483647 - 1;
    return (int)r;
}

}  // namespace

TEST(JsonParser, NumbersFollowTheDigitArithmetic) {
    const char* texts[] = {
        "0", "-0", "7", "-12.5", "12.", "-", "0.1", "0.30000000000000004", "3.14159265358979323846264338",
        "123456789012345", "1234567890123456", "123456789012345678901234567890", "-2147483648", "2147483647.9",
        "4294967296", "1e22", "1e23", "1E+2", "2.5e-3", "7e-22", "7e-23", "1e400", "-1e400", "1e-400",
        "0.0000000000000000000000000001", "99999999999999999999.99999999999999999999e-5", "16777217", "0.125e1",
    };
    for (const char* text : texts) {
        Json node(text);
        ASSERT_FALSE(node.parseFailed()) << text;
        EXPECT_EQ(node._type, Json::JSON_NUMBER) << text;
        double expected = referenceNumber(text);
        float expectedFloat = (float)expected;
        if (std::isnan(expectedFloat)) {
            EXPECT_TRUE(std::isnan(node._valueFloat)) << text;
        } else {
            EXPECT_EQ(node._valueFloat, expectedFloat) << text;
            EXPECT_EQ(std::signbit(node._valueFloat), std::signbit(expectedFloat)) << text;
        }
        EXPECT_EQ(node._valueInt, truncated(expected)) << text;
    }
}

TEST(JsonParser, KeysMatchIgnoringCaseAfterEscapesAndFirstDuplicateWins) {
    Json root(R"({"B\u0061r":1,"SCALEX":2,"scaleX":3,"x\"y":4,"":5,"long_key_with_UPPER_and_lower":6})");
    ASSERT_FALSE(root.parseFailed());
    struct Case {
        const char* key;
        int value;  // -1: not found
    };
    const Case cases[] = {
        {"bar", 1}, {"BAR", 1}, {"Bar", 1}, {"ba", -1}, {"scalex", 2}, {"scaleX", 2}, {"x\"y", 4},
        {"", 5},    {"LONG_KEY_WITH_upper_AND_LOWER", 6}, {"long_key_with_upper_and_lowe", -1}, {nullptr, -1},
    };
    for (const Case& c : cases) {
        Json* item = Json::getItem(&root, c.key);
        if (c.value < 0) {
            EXPECT_EQ(item, nullptr) << (c.key ? c.key : "(null)");
        } else {
            ASSERT_NE(item, nullptr) << c.key;
            EXPECT_EQ(item->_valueInt, c.value) << c.key;
            EXPECT_EQ(Json::getInt(&root, Json::Key(c.key), -1), c.value) << c.key;
        }
    }
    EXPECT_STREQ(Json::getItem(&root, "bar")->_name, "Bar");
    // Array items have no key: a null key finds the first of them, as a walk comparing keys would.
    Json array("[1,2]");
    ASSERT_NE(Json::getItem(&array, nullptr), nullptr);
    EXPECT_EQ(Json::getItem(&array, nullptr)->_valueInt, 1);
    EXPECT_EQ(Json::getItem(&array, ""), nullptr);
}

TEST(JsonParser, TreeOutlivesTheCallersText) {
    std::string text = R"({"name":"bone\tA","list":["x","y\u00e9"],"n":-3.5})";
    Json root(text.c_str());
    ASSERT_FALSE(root.parseFailed());
    // The caller's text is changed and then released: the tree must not point into it.
    for (char& c : text) c = '#';
    text.clear();
    text.shrink_to_fit();
    EXPECT_STREQ(Json::getString(&root, "name", nullptr), "bone\tA");
    Json* list = Json::getItem(&root, "list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->_size, 2);
    EXPECT_STREQ(list->_child->_valueString, "x");
    EXPECT_STREQ(list->_child->_next->_valueString, "y\xc3\xa9");
    EXPECT_EQ(Json::getFloat(&root, "n", 0), -3.5f);
}

TEST(JsonParser, StringEndsAndEscapes) {
    struct Case {
        const char* text;
        const char* value;
    };
    const Case cases[] = {
        {"\"abc", "abc"},                       // unterminated: ends with the text
        {"\"ab\\", "ab"},                       // a backslash right before the end
        {"\"a\\u00\"", "a00"},                 // short \u: the 'u' alone is skipped
        {"\"\\ud83d\"", ""},                    // high surrogate without a second half
        {"\"\\ud83d\\u0041B\"", "B"},           // invalid second half: both escapes write nothing
        {"\"\\u0000x\"", "x"},                  // the value 0 writes nothing
        {"\"\\/\\\\\\b\\f\\n\\r\\t\\q\"", "/\\\b\f\n\r\tq"},
        {"\"\\u20AC\\u0041\\u00e9\"", "\xe2\x82\xac" "A\xc3\xa9"},
        {"\"tail\" ignored", "tail"},
    };
    for (const Case& c : cases) {
        Json node(c.text);
        ASSERT_FALSE(node.parseFailed()) << c.text;
        EXPECT_EQ(node._type, Json::JSON_STRING) << c.text;
        EXPECT_STREQ(node._valueString, c.value) << c.text;
    }
}

TEST(JsonParser, LargeDocumentsKeepEveryNode) {
    // Far more nodes than one storage block holds, at two nesting levels.
    const int count = 50000;
    std::string text = "{\"items\":[";
    for (int i = 0; i < count; ++i) {
        if (i) text += ",";
        text += "{\"i\":" + std::to_string(i) + ",\"s\":\"v" + std::to_string(i) + "\"}";
    }
    text += "],\"last\":true}";
    Json root(text.c_str());
    ASSERT_FALSE(root.parseFailed());
    Json* items = Json::getItem(&root, "items");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->_size, count);
    int i = 0;
    for (Json* item = items->_child; item; item = item->_next, ++i) {
        ASSERT_EQ(item->_size, 2);
        ASSERT_EQ(Json::getInt(item, "i", -1), i);
        ASSERT_EQ(std::string(Json::getString(item, "s", "")), "v" + std::to_string(i));
    }
    EXPECT_EQ(i, count);
    EXPECT_TRUE(Json::getBoolean(&root, "last", false));

    // Strings far longer than a storage block, one of them with escapes, between short ones.
    std::string longKey(40000, 'K');
    std::string longValue(100000, 'v');
    std::string escaped;
    for (int k = 0; k < 5000; ++k) escaped += "\\u00e9\\n";
    std::string strings =
        "{\"a\":\"x\",\"" + longKey + "\":\"" + longValue + "\",\"e\":\"" + escaped + "\",\"z\":\"y\"}";
    Json other(strings.c_str());
    ASSERT_FALSE(other.parseFailed());
    EXPECT_STREQ(Json::getString(&other, "a", nullptr), "x");
    EXPECT_EQ(std::string(Json::getString(&other, std::string(40000, 'k').c_str(), "")), longValue);
    std::string decoded;
    for (int k = 0; k < 5000; ++k) decoded += "\xc3\xa9\n";
    EXPECT_EQ(std::string(Json::getString(&other, "e", "")), decoded);
    EXPECT_STREQ(Json::getString(&other, "z", nullptr), "y");
}

TEST(JsonParser, ErrorPositionPointsIntoTheCallersText) {
    struct Case {
        const char* text;
        size_t offset;  // of the offending byte
    };
    const Case cases[] = {
        {"{\"a\":1,}", 7}, {"[1,2 3]", 5}, {"{\"a\" 1}", 5}, {"{a:1}", 1},
        {"[nul]", 1},      {"  x", 2},     {"{\"k\":[tru]}", 6},
    };
    for (const Case& c : cases) {
        Json root(c.text);
        EXPECT_TRUE(root.parseFailed()) << c.text;
        EXPECT_EQ(Json::getError(), c.text + c.offset) << c.text;
    }
    // A successful parse leaves the last error position alone.
    const char* bad = "[,]";
    Json failed(bad);
    EXPECT_TRUE(failed.parseFailed());
    Json good("[1]");
    EXPECT_FALSE(good.parseFailed());
    EXPECT_EQ(Json::getError(), bad + 1);
}

TEST(JsonParser, EveryPrefixStaysInsideItsText) {
    // Every cut of a text full of escapes, surrogates and numbers: the parser reads only up to the terminator
    // (the sanitizer build catches a read past the exact-size buffer) and a failure points inside the text.
    const std::string text =
        R"({"k\u0041y":["a\"b\\c\/d\n\ud83d\ude00\u00e9\ud800x\u12","-1.25e-3",-0.5E+2,true,false,null],)"
        R"("Nested":{"x":[1,[2,{"y":"z"}]],"e":"\u"},"end":"\\"})";
    size_t parsed = 0;
    for (size_t length = 0; length <= text.size(); ++length) {
        std::unique_ptr<char[]> cut(new char[length + 1]);
        memcpy(cut.get(), text.data(), length);
        cut[length] = '\0';
        Json root(cut.get());
        if (root.parseFailed()) {
            EXPECT_GE(Json::getError(), cut.get()) << length;
            EXPECT_LE(Json::getError(), cut.get() + length) << length;
        } else {
            ++parsed;
        }
    }
    EXPECT_GE(parsed, 1u);
    Json whole(text.c_str());
    ASSERT_FALSE(whole.parseFailed());
    Json* list = Json::getItem(&whole, "KAY");
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->_child->_valueString, "a\"b\\c/d\n\xf0\x9f\x98\x80\xc3\xa9x12");
    EXPECT_STREQ(Json::getString(Json::getItem(&whole, "nested"), "e", nullptr), "");
}
