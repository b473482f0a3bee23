// Property lists as a pair: what the writer writes, both readers
// (getValueMapFromFile and getValueMapFromData) and the script's
// PlistParser.parse read back exactly: empty and blank keys and strings, CR,
// LF, tabs, control characters, markup characters, unicode, numbers (every
// finite real bit for bit) and booleans; and a tree holding a text no
// property list can hold (U+0000, a lone surrogate, bytes that are not
// UTF-8) is refused with the old file left as it was. A seeded test checks
// random nested trees; TARVO_PLIST_SEEDS (a
// list such as "3,17") replaces its seeds and TARVO_PLIST_SEED_OFFSET moves
// them, so other runs can be tried without a build. A failure prints the seed
// and the value.
#include "FilesTestSupport.h"

#include "base/PlistIO.h"
#include "platform/FileUtils.h"
#include "scripting/js-bindings/auto/jsb_tarvo2dx_auto.h"
#include "scripting/js-bindings/manual/jsb_tarvo2dx_manual.h"
#include "support/EngineSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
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
        case Value::Type::DOUBLE: {
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", value.asDouble());
            *out += text;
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

std::string bitsOf(double number) {
    uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (0x%016llx)", number, static_cast<unsigned long long>(bits));
    return text;
}

bool sameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Exact equality: the same kinds, texts byte for byte and reals bit for bit
// (Value's own == lets reals differ by an epsilon). The first difference in
// `where`.
bool sameExactly(const Value& a, const Value& b, const std::string& path, std::string* where) {
    const auto fail = [&](const std::string& what) {
        *where = path + ": " + what;
        return false;
    };
    if (a.getType() != b.getType()) {
        return fail("kind " + std::to_string(static_cast<int>(a.getType())) + " read back as " +
                    std::to_string(static_cast<int>(b.getType())));
    }
    switch (a.getType()) {
        case Value::Type::MAP: {
            const ValueMap& left = a.asValueMap();
            const ValueMap& right = b.asValueMap();
            if (left.size() != right.size()) return fail(std::to_string(right.size()) + " keys");
            for (const auto& entry : left) {
                const auto found = right.find(entry.first);
                if (found == right.end()) return fail("no key " + describe(Value(entry.first)));
                if (!sameExactly(entry.second, found->second, path + "[" + describe(Value(entry.first)) + "]",
                                 where)) {
                    return false;
                }
            }
            return true;
        }
        case Value::Type::VECTOR: {
            const ValueVector& left = a.asValueVector();
            const ValueVector& right = b.asValueVector();
            if (left.size() != right.size()) return fail("length " + std::to_string(right.size()));
            for (size_t i = 0; i < left.size(); ++i) {
                if (!sameExactly(left[i], right[i], path + "[" + std::to_string(i) + "]", where)) return false;
            }
            return true;
        }
        case Value::Type::DOUBLE:
            if (!sameDouble(a.asDouble(), b.asDouble())) {
                return fail(bitsOf(a.asDouble()) + " read back as " + bitsOf(b.asDouble()));
            }
            return true;
        case Value::Type::STRING:
            if (a.asString() != b.asString()) return fail(describe(a) + " read back as " + describe(b));
            return true;
        default:
            if (a != b) return fail(describe(a) + " read back as " + describe(b));
            return true;
    }
}

// Whether the tree holds a text of the generator's that a property list
// cannot hold. The generator's other texts never hold these bytes: NUL, the
// lead byte of a surrogate's three-byte form (0xED), 0xFF and 0xC0 (an
// overlong form).
bool holdsUnwritableText(const std::string& text) {
    for (const unsigned char c : text) {
        if (c == 0x00 || c == 0xED || c == 0xFF || c == 0xC0) return true;
    }
    return false;
}

bool holdsUnwritableText(const Value& value) {
    switch (value.getType()) {
        case Value::Type::STRING:
            return holdsUnwritableText(value.asString());
        case Value::Type::MAP:
            for (const auto& entry : value.asValueMap()) {
                if (holdsUnwritableText(entry.first) || holdsUnwritableText(entry.second)) return true;
            }
            return false;
        case Value::Type::VECTOR:
            for (const Value& item : value.asValueVector()) {
                if (holdsUnwritableText(item)) return true;
            }
            return false;
        default:
            return false;
    }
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
                // Bit for bit: -0 stays -0.
                if (!got.isNumber() || !sameDouble(got.toNumber(), expected.asDouble())) {
                    return fail("got " + (got.isNumber() ? bitsOf(got.toNumber()) : got.toDisplayString()));
                }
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

// Texts no property list can hold: U+0000 (XML 1.0 has no form for it), the
// three-byte forms of lone surrogates (what a script text with one becomes
// on its way to native code), bytes that are not UTF-8 and an overlong form.
const std::string kUnwritableTexts[] = {
    std::string("Ann\0Lee", 7), std::string("\0", 1), std::string("x\0", 2), "Zo\xC3\xAB\xED\xA0\xBD",
    "a\xED\xB8\x80" "b", "\xED\xBF\xBF", "\xFF", "\xC0\x80",
};

// One random text: a hard one, or a mix of characters drawn from them; now
// and then one a property list cannot hold.
std::string randomText(std::mt19937& rng) {
    const size_t hard = sizeof kHardTexts / sizeof kHardTexts[0];
    if (rng() % 60 == 0) {
        return kUnwritableTexts[rng() % (sizeof kUnwritableTexts / sizeof kUnwritableTexts[0])];
    }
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

// Any finite double, every bit pattern alike likely: subnormals, -0 and the
// extremes included.
double randomFiniteDouble(std::mt19937& rng) {
    for (;;) {
        const uint64_t bits = (static_cast<uint64_t>(rng()) << 32) | rng();
        double number = 0;
        std::memcpy(&number, &bits, sizeof number);
        if (std::isfinite(number)) {
            return number;
        }
    }
}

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
            if (rng() % 2 == 0) {
                // Eighths below a million.
                return Value(static_cast<double>(static_cast<int>(rng() % 16000000) - 8000000) / 8.0);
            }
            return Value(randomFiniteDouble(rng));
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
    // (and the script parser when given); each must give it exactly.
    void expectRoundTrip(const ValueMap& map, const std::string& label, ScriptPlistParser* script = nullptr) {
        const std::string path = dir / "round.plist";
        ASSERT_TRUE(files->writeValueMapToFile(map, path)) << label << "\n wrote " << describe(Value(map));
        const std::string text = readFile(path);
        std::string where;
        const ValueMap fromFile = files->getValueMapFromFile(path);
        EXPECT_TRUE(sameExactly(Value(map), Value(fromFile), "$", &where))
            << label << "\n file: " << where << "\n wrote " << describe(Value(map)) << "\n text  " << text;
        const ValueMap fromData = files->getValueMapFromData(text.data(), static_cast<int>(text.size()));
        EXPECT_TRUE(sameExactly(Value(map), Value(fromData), "$", &where))
            << label << "\n data: " << where << "\n wrote " << describe(Value(map));
        if (script != nullptr) {
            EXPECT_TRUE(script->parsesAs(text, Value(map), &where))
                << label << "\n PlistParser.parse: " << where << "\n wrote " << describe(Value(map));
        }
    }

    void expectArrayRoundTrip(const ValueVector& array, const std::string& label) {
        const std::string path = dir / "array.plist";
        ASSERT_TRUE(files->writeValueVectorToFile(array, path)) << label << "\n wrote " << describe(Value(array));
        std::string where;
        const ValueVector back = files->getValueVectorFromFile(path);
        EXPECT_TRUE(sameExactly(Value(array), Value(back), "$", &where))
            << label << "\n " << where << "\n wrote " << describe(Value(array)) << "\n read  "
            << describe(Value(back));
    }

    // A write of a tree the format cannot hold answers false and leaves the
    // file as it was (or absent).
    void expectRefused(const Value& tree, const std::string& path, const std::string& label) {
        const bool existed = filestest::exists(path);
        const std::string before = existed ? readFile(path) : std::string();
        const bool written = tree.getType() == Value::Type::MAP ? files->writeValueMapToFile(tree.asValueMap(), path)
                                                                : files->writeValueVectorToFile(tree.asValueVector(), path);
        EXPECT_FALSE(written) << label << ": the write answered true\n wrote " << describe(tree) << "\n read  "
                              << (tree.getType() == Value::Type::MAP
                                      ? describe(Value(files->getValueMapFromFile(path)))
                                      : describe(Value(files->getValueVectorFromFile(path))));
        EXPECT_EQ(existed, filestest::exists(path)) << label;
        if (existed) {
            EXPECT_EQ(before, readFile(path)) << label << ": the old file changed";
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
    const std::string text = filestest::plistText(ValueMap{{"k\x01", Value("a\rb\x1B\t\n")}});
    EXPECT_NE(std::string::npos, text.find("<key>k&#1;</key>")) << text;
    EXPECT_NE(std::string::npos, text.find("<string>a&#13;b&#27;\t\n</string>")) << text;
    for (const unsigned char c : text) {
        EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\t') << "raw control character " << int(c) << " in\n" << text;
    }
}

TEST_F(PlistRoundTrip, TextsAPropertyListCannotHoldAreRefusedAndTheOldFileKept) {
    // Strings and keys alike, at the top and nested: U+0000, the three-byte
    // forms of lone surrogates (how 'Zo\u00eb\ud83d' and 'a\ude00b' reach
    // native code), bytes that are not UTF-8.
    const std::string nul("Ann\0Lee", 7);
    const std::string nulKey("k\0a", 3);
    struct Case {
        const char* label;
        Value tree;
    };
    const Case cases[] = {
        {"string with U+0000", Value(ValueMap{{"name", Value(nul)}})},
        {"array string with U+0000", Value(ValueVector{Value(std::string("x\0y", 3))})},
        {"key with U+0000 alone", Value(ValueMap{{nulKey, Value(1)}})},
        {"key with U+0000 beside its prefix", Value(ValueMap{{"k", Value(1)}, {nulKey, Value(2)}})},
        {"string with a lone high surrogate", Value(ValueMap{{"name", Value("Zo\xC3\xAB\xED\xA0\xBD")}})},
        {"array string with a lone low surrogate", Value(ValueVector{Value("a\xED\xB8\x80" "b")})},
        {"key with a lone surrogate", Value(ValueMap{{"\xED\xA0\x80", Value("v")}})},
        {"string that is not UTF-8", Value(ValueVector{Value("\xFF")})},
        {"overlong form", Value(ValueVector{Value("\xC0\x80")})},
        {"nested deep", Value(ValueMap{{"a", Value(ValueVector{Value(ValueMap{{"b", Value(nul)}})})}})},
        {"key of a dictionary in an array", Value(ValueVector{Value(ValueMap{{nulKey, Value(true)}})})},
    };
    for (const Case& c : cases) {
        const std::string path = dir / (c.tree.getType() == Value::Type::MAP ? "save.plist" : "list.plist");
        // A save that was there before.
        if (c.tree.getType() == Value::Type::MAP) {
            ASSERT_TRUE(files->writeValueMapToFile(ValueMap{{"name", Value("old save")}}, path));
            EXPECT_FALSE(files->writeToFile(c.tree.asValueMap(), path)) << c.label << " (writeToFile)";
        } else {
            ASSERT_TRUE(files->writeValueVectorToFile(ValueVector{Value("old save")}, path));
        }
        expectRefused(c.tree, path, c.label);
        // With no file before, none is made.
        const std::string fresh = dir / "fresh.plist";
        expectRefused(c.tree, fresh, std::string(c.label) + ", no file before");
    }
}

TEST_F(PlistRoundTrip, RealsReadBackBitForBit) {
    ScriptPlistParser script;
    ASSERT_TRUE(script.started());
    const double cases[] = {
        0.1 + 0.2,
        0.1,
        1.5e-17,
        5e-324,                   // the least subnormal
        2.2250738585072009e-308,  // the greatest subnormal
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        1.2345678901234568e-10,
        -0.0,
        0.0,
        1e23,
        9007199254740993.0,  // 2^53 + 1 rounds to 2^53
        123456789.125,
        -1.0 / 3.0,
        6.02214076e23,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
    };
    for (const double number : cases) {
        const std::string label = bitsOf(number);
        ValueMap map{{"score", Value(number)}, {"list", Value(ValueVector{Value(number)})}};
        if (std::isfinite(number)) {
            expectRoundTrip(map, label, &script);
        } else {
            expectRoundTrip(map, label);  // no JSON number is infinite
        }
        expectArrayRoundTrip(ValueVector{Value(number), Value(ValueVector{Value(number)})}, label);
    }
    // A float is written as its own value, which reads back as that double.
    const float single = 0.1f;
    const std::string path = dir / "float.plist";
    ASSERT_TRUE(files->writeValueVectorToFile(ValueVector{Value(single)}, path));
    const ValueVector back = files->getValueVectorFromFile(path);
    ASSERT_EQ(1u, back.size());
    EXPECT_TRUE(sameDouble(static_cast<double>(single), back[0].asDouble())) << bitsOf(back[0].asDouble());
    // A NaN reads back as a NaN.
    ASSERT_TRUE(files->writeValueVectorToFile(ValueVector{Value(std::nan(""))}, path));
    const ValueVector nan = files->getValueVectorFromFile(path);
    ASSERT_EQ(1u, nan.size());
    EXPECT_TRUE(std::isnan(nan[0].asDouble())) << readFile(path);
    // Each real is the shortest text that reads back as itself.
    std::string text;
    ASSERT_TRUE(files->writeValueVectorToFile(ValueVector{Value(0.1), Value(0.1 + 0.2), Value(5e-324), Value(-0.0),
                                                          Value(1e23), Value(2.5)},
                                              path));
    text = readFile(path);
    for (const char* real : {"<real>0.1</real>", "<real>0.30000000000000004</real>", "<real>5e-324</real>",
                             "<real>-0</real>", "<real>1e+23</real>", "<real>2.5</real>"}) {
        EXPECT_NE(std::string::npos, text.find(real)) << real << " in\n" << text;
    }
}

TEST_F(PlistRoundTrip, IntegersOfOtherToolsReadAsTheNumbersTheyName) {
    // Other tools write 64-bit integers (millisecond times, identifiers,
    // sizes). One in the range of int reads as an INTEGER; one beyond it as
    // the nearest double, exact up to 2^53. A text that is not a plain
    // integer gives its leading number: blanks, a sign, digits.
    struct Case {
        const char* text;
        Value expected;
    };
    const Case cases[] = {
        {"2147483647", Value(2147483647)},
        {"2147483648", Value(2147483648.0)},
        {"-2147483648", Value(-2147483647 - 1)},
        {"-2147483649", Value(-2147483649.0)},
        {"4294967301", Value(4294967301.0)},
        {"9007199254740991", Value(9007199254740991.0)},
        {"-1099511627776", Value(-1099511627776.0)},
        {"1702684800000", Value(1702684800000.0)},
        {"1234567890123456789012345", Value(1.2345678901234568e24)},
        {"0", Value(0)},
        {"-0", Value(0)},
        {"0000000000000000000000042", Value(42)},
        {"+2147483647", Value(2147483647)},
        {" \t\n7", Value(7)},
        {" +4294967301 ms", Value(4294967301.0)},
        {"-12abc", Value(-12)},
        {"12.75", Value(12)},
        {"1e3", Value(1)},
        {"abc", Value(0)},
        {"", Value(0)},
        {"- 5", Value(0)},
    };
    ScriptPlistParser script;
    ASSERT_TRUE(script.started());
    for (const Case& c : cases) {
        const std::string body = std::string("<integer>") + c.text + "</integer>";
        const std::string& label = body;
        const std::string dictText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>t</key>" +
                                     body + "</dict></plist>\n";
        const std::string arrayText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>" +
                                      body + "<array>" + body + "</array></array></plist>\n";
        const ValueMap expectedMap{{"t", c.expected}};
        const ValueVector expectedArray{c.expected, Value(ValueVector{c.expected})};
        std::string where;

        const std::string mapPath = dir / "tool.plist";
        filestest::writeFile(mapPath, dictText);
        const ValueMap fromFile = files->getValueMapFromFile(mapPath);
        EXPECT_TRUE(sameExactly(Value(expectedMap), Value(fromFile), "$", &where))
            << label << "\n file: " << where << "\n read " << describe(Value(fromFile));
        const ValueMap fromData = files->getValueMapFromData(dictText.data(), static_cast<int>(dictText.size()));
        EXPECT_TRUE(sameExactly(Value(expectedMap), Value(fromData), "$", &where))
            << label << "\n data: " << where << "\n read " << describe(Value(fromData));
        const std::string arrayPath = dir / "tool-array.plist";
        filestest::writeFile(arrayPath, arrayText);
        const ValueVector fromArray = files->getValueVectorFromFile(arrayPath);
        EXPECT_TRUE(sameExactly(Value(expectedArray), Value(fromArray), "$", &where))
            << label << "\n array: " << where << "\n read " << describe(Value(fromArray));

        // The script sees the same number through the file reader.
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("__plistPath", se::Value(mapPath));
        bool ok = false;
        const se::Value seen = enginetest::eval("jsb.FileUtils.getInstance().getValueMapFromFile(__plistPath).t", &ok);
        ASSERT_TRUE(ok) << label;
        EXPECT_TRUE(seen.isNumber() && sameDouble(c.expected.asDouble(), seen.toNumber()))
            << label << ": the script sees " << seen.toDisplayString();

        // What was read, written by the runtime and read again, is the same.
        expectRoundTrip(fromFile, label);
        expectArrayRoundTrip(fromArray, label);
    }
}

TEST_F(PlistRoundTrip, RandomTreesReadBackThroughEveryReader) {
    ScriptPlistParser script;
    ASSERT_TRUE(script.started());
    int refused = 0;
    int written = 0;
    for (const unsigned seed : seedsFromEnvironment()) {
        std::mt19937 rng(seed);
        for (int round = 0; round < 5; ++round) {
            const std::string label = "seed " + std::to_string(seed) + " round " + std::to_string(round);
            const ValueMap map = randomMap(rng, 0);
            if (holdsUnwritableText(Value(map))) {
                ++refused;
                expectRefused(Value(map), dir / "round.plist", label);
            } else {
                ++written;
                expectRoundTrip(map, label, &script);
            }
            const ValueVector array = randomVector(rng, 0);
            if (holdsUnwritableText(Value(array))) {
                ++refused;
                expectRefused(Value(array), dir / "array.plist", label);
            } else {
                ++written;
                expectArrayRoundTrip(array, label);
            }
        }
        if (HasFailure()) {
            ADD_FAILURE() << "first failing seed: " << seed << " (TARVO_PLIST_SEEDS=" << seed << ")";
            break;
        }
    }
    // Both paths ran (the default seeds give both many times).
    EXPECT_GT(written, 0);
    if (std::getenv("TARVO_PLIST_SEEDS") == nullptr) {
        EXPECT_GT(refused, 0);
    }
}
