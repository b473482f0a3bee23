/*
 * Tests the SAX XML parser, the plist reader DictMaker, and plist writing and reading through
 * FileUtils. Recorder turns each parser callback into one string, so a test can compare the whole
 * event sequence with a single vector. readDict wraps a plist body in a header and a plist element
 * and hands it to DictMaker from memory, with no file involved. File tests write into a TempDir
 * and read back through the FileUtils singleton. Several tests end with
 * FileUtils::destroyInstance, which releases that singleton before later tests run.
 */
#include "FilesTestSupport.h"

#include "base/PlistIO.h"
#include "base/SAXParser.h"
#include "platform/FileUtils.h"

using filestest::readFile;
using filestest::TempDir;
using filestest::writeFile;
using tarvo2d::DictMaker;
using tarvo2d::FileUtils;
using tarvo2d::SAXDelegator;
using tarvo2d::SAXParser;
using tarvo2d::Value;
using tarvo2d::ValueMap;
using tarvo2d::ValueMapIntKey;
using tarvo2d::ValueVector;

namespace {

// The body sits directly inside the plist element, so its first element acts as the root; tests
// pass extra or loose elements here to see what the reader ignores.
ValueMap readDict(const std::string& body) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
    DictMaker maker;
    return maker.readDictionaryFromData(xml.data(), xml.size());
}

// Records every event as one line.
class Recorder : public SAXDelegator {
public:
    // The loop dereferences atts at once, so it relies on getting a list even for elements without
    // attributes. Pairs are read two at a time until a null name, so a="1" b="2" records "start
    // root a=1 b=2".
    void startElement(void* ctx, const char* name, const char** atts) override {
        EXPECT_NE(nullptr, ctx);
        std::string line = std::string("start ") + name;
        for (const char** a = atts; *a != nullptr; a += 2) {
            line += std::string(" ") + a[0] + "=" + a[1];
        }
        events.push_back(line);
    }
    void endElement(void*, const char* name) override { events.push_back(std::string("end ") + name); }
    // The text is not NUL-terminated, so only len bytes are copied.
    void textHandler(void*, const char* s, int len) override {
        events.push_back("text " + std::string(s, static_cast<size_t>(len)));
    }
    std::vector<std::string> events;
};

}  // namespace

TEST(SAXParser, ReportsElementsAttributesAndText) {
    Recorder recorder;
    SAXParser parser;
    EXPECT_TRUE(parser.init("UTF-8"));
    parser.setDelegator(&recorder);
    // Entities are decoded in both attribute values and text, the declaration and comment raise no
    // events, CDATA is passed through unparsed, and the self-closing e gives a start and an end.
    const std::string xml =
        "<?xml version=\"1.0\"?><!-- note --><root a=\"1\" b=\"x&amp;y\"><k>v &lt;1&gt;</k>"
        "<c><![CDATA[raw <text>]]></c><e/></root>";
    EXPECT_TRUE(parser.parse(xml.data(), xml.size()));
    EXPECT_EQ((std::vector<std::string>{"start root a=1 b=x&y", "start k", "text v <1>", "end k", "start c",
                                        "text raw <text>", "end c", "start e", "end e", "end root"}),
              recorder.events);
}

TEST(SAXParser, BlankContentIsTextAndLayoutIsNot) {
    Recorder recorder;
    SAXParser parser;
    parser.setDelegator(&recorder);
    // Whitespace-only runs between elements give no event, but whitespace inside a leaf element is
    // text: "<s> </s>" gives "text  ". Line breaks are normalized, so "\r\n\t\r" in e arrives as
    // "\n\t\n". A ">" inside a quoted attribute does not end the tag.
    const std::string xml =
        "<r>\n  <s> </s>\r\n  <e a=\"x>y\">\r\n\t\r</e>\n  <c><![CDATA[<s> </s>]]></c>\n"
        "  <!-- <s> </s> --><t/>\n  <u>\n    <v/>\n  </u>\n</r>";
    EXPECT_TRUE(parser.parse(xml.data(), xml.size()));
    EXPECT_EQ((std::vector<std::string>{"start r", "start s", "text  ", "end s", "start e a=x>y", "text \n\t\n",
                                        "end e", "start c", "text <s> </s>", "end c", "start t", "end t", "start u",
                                        "start v", "end v", "end u", "end r"}),
              recorder.events);
}

TEST(SAXParser, MalformedDocumentsStillAnswerTrue) {
    Recorder recorder;
    SAXParser parser;
    parser.setDelegator(&recorder);
    // The a element is never closed, yet parse still answers true.
    const std::string xml = "<root><a>unclosed</root>";
    EXPECT_TRUE(parser.parse(xml.data(), xml.size()));
    // A null buffer of length zero is also accepted.
    EXPECT_TRUE(parser.parse(nullptr, 0));
    // Only the given bytes are read: no terminating NUL is needed.
    const char cut[] = {'<', 'x', '/', '>', '<', 'y'};
    recorder.events.clear();
    // With length 4 only "<x/>" is read; the trailing "<y" is never seen, so no event comes from
    // it.
    EXPECT_TRUE(parser.parse(cut, 4));
    EXPECT_EQ((std::vector<std::string>{"start x", "end x"}), recorder.events);
    FileUtils::destroyInstance();
}

TEST(SAXParser, ParseOfMissingOrEmptyFileIsFalse) {
    TempDir dir;
    writeFile(dir / "empty.xml", "");
    writeFile(dir / "one.xml", "<one/>");
    Recorder recorder;
    SAXParser parser;
    parser.setDelegator(&recorder);
    // A missing file and an empty file both give false and add no events, so the recorder holds
    // only the events from one.xml.
    EXPECT_FALSE(parseXmlFile(parser, dir / "missing.xml"));
    EXPECT_FALSE(parseXmlFile(parser, dir / "empty.xml"));
    EXPECT_TRUE(parseXmlFile(parser, dir / "one.xml"));
    EXPECT_EQ((std::vector<std::string>{"start one", "end one"}), recorder.events);
    FileUtils::destroyInstance();
}

TEST(DictMaker, ReadsScalarsUnderTheirKeys) {
    // After "skipped", data and date make no value, and each new key replaces the pending one, so
    // "skipped" and "after" never get a value and "reused" takes the integer 3. That leaves seven
    // entries: i, r, s, t, f, twice and reused.
    const ValueMap dict = readDict(
        "<dict><key>i</key><integer>7</integer><key>r</key><real>1.5</real>"
        "<key>s</key><string>a &amp; b</string><key>t</key><true/><key>f</key><false/>"
        "<key>twice</key><string>first</string><string>second</string>"
        "<key>skipped</key><data>AAAA</data><date>2020-01-01T00:00:00Z</date><key>after</key>"
        "<key>reused</key><data>AAAA</data><integer>3</integer></dict>");
    ASSERT_EQ(Value::Type::INTEGER, dict.at("i").getType());
    EXPECT_EQ(7, dict.at("i").asInt());
    ASSERT_EQ(Value::Type::DOUBLE, dict.at("r").getType());
    EXPECT_EQ(1.5, dict.at("r").asDouble());
    EXPECT_EQ("a & b", dict.at("s").asString());
    EXPECT_EQ(Value(true), dict.at("t"));
    EXPECT_EQ(Value(false), dict.at("f"));
    EXPECT_EQ("second", dict.at("twice").asString());  // the later value wins
    // "data" and "date" make nothing; their key is taken by the next value.
    EXPECT_EQ(0u, dict.count("skipped"));
    EXPECT_EQ(0u, dict.count("after"));
    EXPECT_EQ(Value(3), dict.at("reused"));
    EXPECT_EQ(7u, dict.size());
}

TEST(DictMaker, ReadsNestedContainers) {
    // The outer array holds four items: 1, an inner array of "x" and an empty array, a dictionary,
    // and 2. A self-closing array element reads as an empty vector.
    const ValueMap dict = readDict(
        "<dict><key>list</key><array><integer>1</integer><array><string>x</string><array/></array>"
        "<dict><key>k</key><string>v</string><key>inner</key><array><true/></array></dict>"
        "<integer>2</integer></array>"
        "<key>sub</key><dict><key>n</key><real>-0.25</real></dict><key>last</key><string>end</string></dict>");
    const ValueVector& list = dict.at("list").asValueVector();
    ASSERT_EQ(4u, list.size());
    EXPECT_EQ(Value(1), list[0]);
    ASSERT_EQ(Value::Type::VECTOR, list[1].getType());
    ASSERT_EQ(2u, list[1].asValueVector().size());
    EXPECT_EQ(Value("x"), list[1].asValueVector()[0]);
    EXPECT_EQ(Value(ValueVector()), list[1].asValueVector()[1]);
    ASSERT_EQ(Value::Type::MAP, list[2].getType());
    EXPECT_EQ(Value("v"), list[2].asValueMap().at("k"));
    EXPECT_EQ(Value(ValueVector{Value(true)}), list[2].asValueMap().at("inner"));
    EXPECT_EQ(Value(2), list[3]);
    EXPECT_EQ(Value(-0.25), dict.at("sub").asValueMap().at("n"));
    EXPECT_EQ(Value("end"), dict.at("last"));
}

TEST(DictMaker, ValuesWithoutAContainerAndOtherRootsAreIgnored) {
    // Values outside any container have nowhere to go.
    EXPECT_TRUE(readDict("<string>loose</string><integer>1</integer><true/>").empty());
    // An array root read as a dictionary gives an empty dictionary.
    EXPECT_TRUE(readDict("<array><string>a</string><dict><key>k</key><true/></dict></array>").empty());
    // Junk after the root does not disturb it.
    const ValueMap dict = readDict("<dict><key>a</key><integer>1</integer></dict><string>after</string>");
    EXPECT_EQ((ValueMap{{"a", Value(1)}}), dict);

    TempDir dir;
    // These files have no XML declaration and still parse.
    writeFile(dir / "dict.plist", "<plist><dict><key>a</key><string>b</string></dict></plist>");
    writeFile(dir / "array.plist", "<plist><array><string>a</string><integer>5</integer></array></plist>");
    FileUtils* files = FileUtils::getInstance();
    ASSERT_NE(nullptr, files);
    // Each reader returns empty when the root is the other kind of container.
    EXPECT_TRUE(files->getValueVectorFromFile(dir / "dict.plist").empty());
    EXPECT_TRUE(files->getValueMapFromFile(dir / "array.plist").empty());
    EXPECT_EQ((ValueVector{Value("a"), Value(5)}), files->getValueVectorFromFile(dir / "array.plist"));
    FileUtils::destroyInstance();
}

TEST(PlistWriter, DocumentHeader) {
    ValueMap dict;
    dict["k"] = Value(1);
    const std::string text = filestest::plistText(dict);
    // Each nesting level indents by four spaces, and each element sits on its own line.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "    <dict>\n"
        "        <key>k</key>\n"
        "        <integer>1</integer>\n"
        "    </dict>\n"
        "</plist>\n";
    EXPECT_EQ(expected, text);
}

TEST(PlistWriter, KindsWithoutAnElementKeepOnlyTheirKey) {
    ValueMap dict;
    // An unsigned value has no plist element, so in a dictionary only its key line is written,
    // followed at once by the closing dict.
    dict["u"] = Value(5u);
    const std::string text = filestest::plistText(dict);
    EXPECT_NE(std::string::npos, text.find("<key>u</key>\n    </dict>")) << text;

    // In an array the null, unsigned char and int-keyed map entries are dropped entirely, leaving
    // only the string.
    ValueVector array = {Value(), Value(static_cast<unsigned char>(3)), Value(ValueMapIntKey{{1, Value(2)}}),
                         Value("kept")};
    const std::string arrayText = filestest::plistText(array);
    EXPECT_NE(std::string::npos, arrayText.find("<array>\n        <string>kept</string>\n    </array>"))
        << arrayText;
}

TEST(PlistWriter, RoundTripWithEveryKind) {
    TempDir dir;
    FileUtils* files = FileUtils::getInstance();
    ASSERT_NE(nullptr, files);

    ValueMap inner;
    inner["deep"] = Value(ValueVector{Value(ValueVector{Value(-3)}), Value(ValueMap{{"z", Value(false)}})});
    ValueMap dict;
    dict["int"] = Value(-42);
    dict["double"] = Value(3.25);
    dict["float"] = Value(0.5f);
    dict["yes"] = Value(true);
    dict["no"] = Value(false);
    // Markup characters, quotes and a two-byte UTF-8 character must survive escaping on write and
    // decoding on read.
    dict["text"] = Value("<tag> & \"quotes\" \xC3\xA9");
    dict["empty text"] = Value("");
    dict["list"] = Value(ValueVector{Value(1), Value("two"), Value(2.5), Value(true), Value(ValueMap())});
    dict["map"] = Value(inner);

    const std::string first = dir / "first.plist";
    ASSERT_TRUE(files->writeToFile(dict, first));
    const ValueMap read = files->getValueMapFromFile(first);
    ValueMap expected = dict;
    // A float is written as real and comes back as a double, so the expected map holds 0.5 as a
    // double.
    expected["float"] = Value(0.5);  // a "real" reads back as a double
    EXPECT_EQ(expected, read);

    // Writing what was read gives the same document again.
    const std::string second = dir / "second.plist";
    ASSERT_TRUE(files->writeValueMapToFile(read, second));
    EXPECT_EQ(read, files->getValueMapFromFile(second));

    const ValueVector array = {Value(7), Value("s"), Value(ValueVector{Value(1.25)}), Value(inner)};
    ASSERT_TRUE(files->writeValueVectorToFile(array, dir / "array.plist"));
    EXPECT_EQ(array, files->getValueVectorFromFile(dir / "array.plist"));

    // Writing into a directory that does not exist reports failure instead of creating it.
    EXPECT_FALSE(files->writeToFile(dict, dir / "missing/dir/x.plist"));
    FileUtils::destroyInstance();
}

TEST(PlistWriter, ReadsDataGivenInMemory) {
    const std::string text = filestest::plistText(ValueMap{{"a", Value("b")}});
    FileUtils* files = FileUtils::getInstance();
    ASSERT_NE(nullptr, files);
    // The in-memory reader takes the size as an int, hence the cast.
    EXPECT_EQ((ValueMap{{"a", Value("b")}}), files->getValueMapFromData(text.data(), static_cast<int>(text.size())));
    FileUtils::destroyInstance();
}
