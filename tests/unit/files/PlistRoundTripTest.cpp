// Property lists as a pair: what the writer writes, both readers
// (getValueMapFromFile and getValueMapFromData) and the script's
// PlistParser.parse read back exactly: empty and blank keys and strings, CR,
// LF, tabs, control characters, markup characters, unicode, numbers and
// booleans. A seeded test checks random nested trees; TARVO_PLIST_SEEDS (a
// list such as "3,17") replaces its seeds and TARVO_PLIST_SEED_OFFSET moves
// them, so other runs can be tried without a build. A failure prints the seed
// and the value.
#include "FilesTestSupport.h"

#include "base/PlistIO.h"
#include "platform/FileUtils.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_auto.h"
#include "scripting/js-bindings/manual/jsb_tarvo2dx_manual.h"
#include "support/EngineSupport.h"

#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

using filestest::readFile;
using filestest::TempDir;
using tarvo2d::FileUtils;
using tarvo2d::Value;
using tarvo2d::ValueMap;
using tarvo2d::ValueVector;

namespace {

// A value as readable text: strings with every byte outside printable ASCII
// shown as \xNN, so a lost blank or CR shows in the failure.
void describe(const Value& value, std::string* out) {
    switch (value.getType()) {
        case Value::Type::MAP: {
            *out += '{';
            for (const auto& entry : value.asValueMap()) {
                describe(Value(entry.first), out);
                *out += ':';
                describe(entry.second, out);
                *out += ',';
            }
            *out += '}';
            break;
        }
        case Value::Type::VECTOR:
            *out += '[';
            for (const Value& item : value.asValueVector()) {
                describe(item, out);
                *out += ',';
            }
            *out += ']';
            break;
        case Value::Type::STRING: {
            *out += '"';
            for (const unsigned char c : value.asString()) {
                if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    *out += hex;
                } else {
                    *out += static_cast<char>(c);
                }
            }
            *out += '"';
            break;
        }
        default:
            *out += value.asString();
            break;
    }
}

std::string describe(const Value& value) {
    std::string out;
    describe(value, &out);
    return out;
}

// The script engine with the engine classes, for PlistParser.parse.
class ScriptPlistParser {
public:
    ScriptPlistParser() { _started = enginetest::start({registerEngineClasses, registerEngineManualBindings}); }
    ~ScriptPlistParser() {
        if (se::ScriptEngine::getInstance()->isValid()) {
            se::ScriptEngine::getInstance()->cleanup();
        }
    }
    bool started() const { return _started; }

    // PlistParser.parse of the text, compared with `expected`; the first
    // difference in `where`.
    bool parsesAs(const std::string& text, const Value& expected, std::string* where) {
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("__plistText", se::Value(text));
        bool ok = false;
        const se::Value parsed = enginetest::eval("jsb.PlistParser.getInstance().parse(__plistText)", &ok);
        if (!ok) {
            *where = "parse threw";
            return false;
        }
        return same(expected, parsed, "$", where);
    }

private:
    static bool same(const Value& expected, const se::Value& got, const std::string& path, std::string* where) {
        const auto fail = [&](const std::string& what) {
            *where = path + ": " + what + " (expected " + describe(expected) + ")";
            return false;
        };
        switch (expected.getType()) {
            case Value::Type::MAP: {
                if (!got.isObject() || got.toObject()->isArray()) return fail("not an object");
                std::vector<std::string> keys;
                got.toObject()->getAllKeys(&keys);
                const ValueMap& map = expected.asValueMap();
                if (keys.size() != map.size()) return fail("has " + std::to_string(keys.size()) + " keys");
                for (const auto& entry : map) {
                    se::Value item;
                    if (!got.toObject()->getProperty(entry.first.c_str(), &item) || item.isUndefined()) {
                        return fail("no key " + describe(Value(entry.first)));
                    }
                    if (!same(entry.second, item, path + "[" + describe(Value(entry.first)) + "]", where)) {
                        return false;
                    }
                }
                return true;
            }
            case Value::Type::VECTOR: {
                uint32_t length = 0;
                if (!got.isObject() || !got.toObject()->isArray() || !got.toObject()->getArrayLength(&length)) {
                    return fail("not an array");
                }
                const ValueVector& vector = expected.asValueVector();
                if (length != vector.size()) return fail("length " + std::to_string(length));
                for (uint32_t i = 0; i < length; ++i) {
                    se::Value item;
                    got.toObject()->getArrayElement(i, &item);
                    if (!same(vector[i], item, path + "[" + std::to_string(i) + "]", where)) {
                        return false;
                    }
                }
                return true;
            }
            case Value::Type::STRING:
                if (!got.isString() || got.toString() != expected.asString()) {
                    return fail("got " + (got.isString() ? describe(Value(got.toString())) : got.toDisplayString()));
                }
                return true;
            case Value::Type::BOOLEAN:
                if (!got.isBoolean() || got.toBoolean() != expected.asBool()) return fail("got " + got.toDisplayString());
                return true;
            default:
                if (!got.isNumber() || got.toNumber() != expected.asDouble()) return fail("got " + got.toDisplayString());
                return true;
        }
    }

    bool _started = false;
};

// Texts that need care: empty, blank, CR in every position, markup
// characters, control characters, unicode.
const char* const kHardTexts[] = {
    "", " ", "  ", "\t", "\t\t", "\n", "\r", "\r\n", " \r\n\t ", "a\r\nb", "a\rb", "\ra", "a\r",
    " lead", "trail ", "a  b", "&", "<", ">", "&amp;", "<key>", "]]>", "\"'", "\x01", "a\x1F" "b",
    "\x7F", "\xC3\xA9t\xC3\xA9", "\xE6\xBC\xA2\xE5\xAD\x97", "\xF0\x9F\x98\x80", "tab\tin", "line\nfeed",
};

// One random text: a hard one, or a mix of characters drawn from them.
std::string randomText(std::mt19937& rng) {
    const size_t hard = sizeof kHardTexts / sizeof kHardTexts[0];
    if (rng() % 3 == 0) {
        return kHardTexts[rng() % hard];
    }
    static const char* const pieces[] = {"a", "Z", "0", " ", "\t", "\n", "\r", "&", "<", ">", "\"", "'", ";",
                                         "#", "\x02", "\x1B", "\xC3\xA9", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80"};
    std::string text;
    const int length = static_cast<int>(rng() % 8);
    for (int i = 0; i < length; ++i) {
        text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    }
    return text;
}

Value randomValue(std::mt19937& rng, int depth);

ValueMap randomMap(std::mt19937& rng, int depth) {
    ValueMap map;
    const int count = static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i) {
        map[randomText(rng)] = randomValue(rng, depth + 1);
    }
    return map;
}

ValueVector randomVector(std::mt19937& rng, int depth) {
    ValueVector vector;
    const int count = static_cast<int>(rng() % 5);
    for (int i = 0; i < count; ++i) {
        vector.push_back(randomValue(rng, depth + 1));
    }
    return vector;
}

Value randomValue(std::mt19937& rng, int depth) {
    const unsigned kinds = depth < 4 ? 7 : 5;
    switch (rng() % kinds) {
        case 0:
        case 1:
            return Value(randomText(rng));
        case 2:
            return Value(static_cast<int>(rng()));
        case 3:
            // Eighths below a million: exact in binary and in the writer's
            // decimal text.
            return Value(static_cast<double>(static_cast<int>(rng() % 16000000) - 8000000) / 8.0);
        case 4:
            return Value(rng() % 2 == 0);
        case 5:
            return Value(randomMap(rng, depth));
        default:
            return Value(randomVector(rng, depth));
    }
}

std::vector<unsigned> seedsFromEnvironment() {
    std::vector<unsigned> seeds;
    if (const char* list = std::getenv("TARVO_PLIST_SEEDS")) {
        std::stringstream in(list);
        std::string item;
        while (std::getline(in, item, ',')) {
            if (!item.empty()) {
                seeds.push_back(static_cast<unsigned>(std::strtoul(item.c_str(), nullptr, 10)));
            }
        }
    }
    if (seeds.empty()) {
        for (unsigned seed = 1; seed <= 60; ++seed) {
            seeds.push_back(seed);
        }
    }
    const char* offset = std::getenv("TARVO_PLIST_SEED_OFFSET");
    const unsigned shift = offset != nullptr ? static_cast<unsigned>(std::strtoul(offset, nullptr, 10)) : 0;
    for (unsigned& seed : seeds) {
        seed += shift;
    }
    return seeds;
}

class PlistRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        files = FileUtils::getInstance();
        ASSERT_NE(nullptr, files);
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    // Writes the map, reads it back through the file and the data reader
    // (and the script parser when given); true when all give it exactly.
    void expectRoundTrip(const ValueMap& map, const std::string& label, ScriptPlistParser* script = nullptr) {
        const std::string path = dir / "round.plist";
        ASSERT_TRUE(files->writeValueMapToFile(map, path)) << label;
        const std::string text = readFile(path);
        const ValueMap fromFile = files->getValueMapFromFile(path);
        EXPECT_TRUE(map == fromFile) << label << "\n wrote " << describe(Value(map)) << "\n file  "
                                 << describe(Value(fromFile)) << "\n text  " << text;
        const ValueMap fromData = files->getValueMapFromData(text.data(), static_cast<int>(text.size()));
        EXPECT_TRUE(map == fromData) << label << "\n wrote " << describe(Value(map)) << "\n data  "
                                 << describe(Value(fromData));
        if (script != nullptr) {
            std::string where;
            EXPECT_TRUE(script->parsesAs(text, Value(map), &where))
                << label << "\n PlistParser.parse: " << where << "\n wrote " << describe(Value(map));
        }
    }

    TempDir dir;
    FileUtils* files = nullptr;
};

}  // namespace

TEST_F(PlistRoundTrip, AnEmptyKeyIsTheKeyEmptyString) {
    struct Case {
        const char* label;
        ValueMap map;
    };
    const Case cases[] = {
        {"alone", ValueMap{{"", Value("two")}}},
        {"beside another key", ValueMap{{"first", Value("one")}, {"", Value("two")}}},
        {"before and after others", ValueMap{{"a", Value(1)}, {"", Value(true)}, {"z", Value(2.5)}}},
        {"holding a dictionary", ValueMap{{"", Value(ValueMap{{"x", Value("y")}})}, {"k", Value("v")}}},
        {"nested under the empty key",
         ValueMap{{"nested", Value(ValueMap{{"", Value(ValueMap{{"", Value(ValueVector())}})}})}}},
        {"holding an array", ValueMap{{"list", Value(ValueVector{Value("a")})}, {"", Value(ValueVector{Value(1)})}}},
    };
    for (const Case& c : cases) {
        expectRoundTrip(c.map, c.label);
    }
}

TEST_F(PlistRoundTrip, BlankStringsAndCarriageReturnsReadBack) {
    const ValueMap map{
        {"space", Value(" ")},   {"tabs", Value("\t\t")},  {"newline", Value("\n")},  {"crlf", Value("a\r\nb")},
        {"cr", Value("a\rb")},   {"cr only", Value("\r")}, {"mixed", Value(" \r\n\t ")}, {" ", Value("blank key")},
        {"\r", Value("cr key")}, {"a&<>b", Value("&<>")},  {"\x01", Value("\x1F")},
    };
    expectRoundTrip(map, "blank and CR texts");
    // In an array too.
    const ValueVector array{Value(" "), Value("\t"), Value("\r\n"), Value("")};
    const std::string path = dir / "array.plist";
    ASSERT_TRUE(files->writeValueVectorToFile(array, path));
    const ValueVector back = files->getValueVectorFromFile(path);
    EXPECT_TRUE(array == back) << describe(Value(back));
}

TEST_F(PlistRoundTrip, FilesOfOtherToolsReadTheirBlankStringsAndNoLayout) {
    // Pretty-printed with tabs and CR LF line ends: the layout between
    // elements is no value (an empty dictionary spread over lines stays
    // empty), a raw CR LF inside a string reads as LF (the XML rule),
    // character references read as their characters, and a key or string
    // written raw as blanks (as other tools write " ") reads as those blanks.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\r\n"
        "<plist version=\"1.0\">\r\n"
        "<dict>\r\n"
        "\t<key>name</key>\r\n"
        "\t<string>two\r\nlines</string>\r\n"
        "\t<key>list</key>\r\n"
        "\t<array>\r\n"
        "\t\t<integer> 7 </integer>\r\n"
        "\t\t<dict>\r\n"
        "\t\t</dict>\r\n"
        "\t\t<true/>\r\n"
        "\t</array>\r\n"
        "\t<key>ref</key>\r\n"
        "\t<string>a&#13;b&#x20;</string>\r\n"
        "\t<key>empty</key>\r\n"
        "\t<string/>\r\n"
        "\t<key>space</key>\r\n"
        "\t<string> </string>\r\n"
        "\t<key>\t</key>\r\n"
        "\t<string>\r\n</string>\r\n"
        "\t<key>cdata</key>\r\n"
        "\t<string><![CDATA[<string> </string>]]></string>\r\n"
        "\t<!-- <key> </key> -->\r\n"
        "</dict>\r\n"
        "</plist>\r\n";
    const ValueMap expected{
        {"name", Value("two\nlines")},
        {"list", Value(ValueVector{Value(7), Value(ValueMap()), Value(true)})},
        {"ref", Value("a\rb ")},
        {"empty", Value("")},
        {"space", Value(" ")},
        {"\t", Value("\n")},
        {"cdata", Value("<string> </string>")},
    };
    const ValueMap fromData = files->getValueMapFromData(text.data(), static_cast<int>(text.size()));
    EXPECT_TRUE(expected == fromData) << describe(Value(fromData));
    const std::string path = dir / "other.plist";
    filestest::writeFile(path, text);
    const ValueMap fromFile = files->getValueMapFromFile(path);
    EXPECT_TRUE(expected == fromFile) << describe(Value(fromFile));
    ScriptPlistParser script;
    ASSERT_TRUE(script.started());
    std::string where;
    EXPECT_TRUE(script.parsesAs(text, Value(expected), &where)) << where;
}

TEST_F(PlistRoundTrip, ControlCharactersAreWrittenAsReferences) {
    const std::string text = tarvo2d::plistTextFromValueMap(ValueMap{{"k\x01", Value("a\rb\x1B\t\n")}});
    EXPECT_NE(std::string::npos, text.find("<key>k&#1;</key>")) << text;
    EXPECT_NE(std::string::npos, text.find("<string>a&#13;b&#27;\t\n</string>")) << text;
    for (const unsigned char c : text) {
        EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\t') << "raw control character " << int(c) << " in\n" << text;
    }
}

TEST_F(PlistRoundTrip, RandomTreesReadBackThroughEveryReader) {
    ScriptPlistParser script;
    ASSERT_TRUE(script.started());
    for (const unsigned seed : seedsFromEnvironment()) {
        std::mt19937 rng(seed);
        for (int round = 0; round < 5; ++round) {
            const ValueMap map = randomMap(rng, 0);
            expectRoundTrip(map, "seed " + std::to_string(seed) + " round " + std::to_string(round), &script);
            const ValueVector array = randomVector(rng, 0);
            const std::string path = dir / "array.plist";
            ASSERT_TRUE(files->writeValueVectorToFile(array, path));
            const ValueVector back = files->getValueVectorFromFile(path);
            EXPECT_TRUE(array == back) << "seed " << seed << " round " << round << "\n wrote "
                                       << describe(Value(array)) << "\n read  " << describe(Value(back));
        }
        if (HasFailure()) {
            ADD_FAILURE() << "first failing seed: " << seed << " (TARVO_PLIST_SEEDS=" << seed << ")";
            break;
        }
    }
}
