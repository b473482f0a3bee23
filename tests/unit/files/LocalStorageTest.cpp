/*
 * Tests the store behind the localStorage functions: open, set, get, remove, clear, key by index,
 * length and close. A fixture opens a file-backed store in a fresh temporary folder before each
 * test and closes it after, and `keys()` lists the keys by walking indices from 0 to the length.
 * The tests check that texts holding quotes, U+0000 or unicode read back byte for byte, and that
 * invalid UTF-8 is refused with the store unchanged. They also check that key order is the order
 * of last writes, that a failed open leaves every call failing with its own message, and that data
 * written by a child process is read by the parent.
 */
#include "FilesTestSupport.h"

#include "base/LocalStorage.h"
#include "platform/Log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Declared so the spawned child can be given this process's whole environment plus the helper's
// variable.
extern char** environ;

using filestest::TempDir;
using filestest::writeFile;
using tarvo2d::ScopedLogCapture;

namespace {

class LocalStorageTest : public ::testing::Test {
protected:
    // `dir` is a member, so the folder exists before SetUp runs; an ASSERT here ends the test when
    // the store does not open.
    void SetUp() override { ASSERT_TRUE(localStorageInit(dir / "jsb.sqlite")); }
    // Closing is required, because SecondInitKeepsTheOpenStore shows that an init on an open store
    // keeps the old one; without this, the next test would reuse this store.
    void TearDown() override { localStorageFree(); }

    // Keys in the order localStorageGetKey gives them. If localStorageGetLength fails, `length`
    // stays 0 and the list is empty.
    static std::vector<std::string> keys() {
        std::vector<std::string> list;
        int length = 0;
        localStorageGetLength(length);
        for (int i = 0; i < length; ++i) {
            std::string key;
            // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions
            // returning void.
            EXPECT_TRUE(localStorageGetKey(i, &key));
            list.push_back(key);
        }
        return list;
    }

    TempDir dir;
};

// Names the variable carrying the database path to the child; the helper test runs only when it is
// set.
const char* const kHelperEnv = "TARVO_STORE_HELPER_DB";

}  // namespace

TEST_F(LocalStorageTest, SetGetRemoveClear) {
    ScopedLogCapture capture;
    EXPECT_TRUE(localStorageSetItem("a", "1"));
    EXPECT_TRUE(localStorageSetItem("b", "two"));
    std::string value = "unchanged";
    EXPECT_TRUE(localStorageGetItem("a", &value));
    EXPECT_EQ("1", value);
    EXPECT_TRUE(localStorageSetItem("a", "3"));
    EXPECT_TRUE(localStorageGetItem("a", &value));
    EXPECT_EQ("3", value);

    value = "unchanged";
    EXPECT_FALSE(localStorageGetItem("never", &value));  // absent: false, no message
    EXPECT_EQ("unchanged", value);
    EXPECT_TRUE(localStorageRemoveItem("a"));
    EXPECT_FALSE(localStorageGetItem("a", &value));
    EXPECT_TRUE(localStorageRemoveItem("a"));  // removing an absent key is fine

    EXPECT_TRUE(localStorageClear());
    int length = -1;
    EXPECT_TRUE(localStorageGetLength(length));
    EXPECT_EQ(0, length);
    // None of the calls above, including the get of an absent key and the second remove, may log
    // anything.
    EXPECT_EQ("", capture.all());
}

// Rewriting "a" moves it to the end: a, b, c, then a again, gives b, c, a.
TEST_F(LocalStorageTest, KeyOrderFollowsLastWrite) {
    localStorageSetItem("a", "1");
    localStorageSetItem("b", "2");
    localStorageSetItem("c", "3");
    localStorageSetItem("a", "4");
    EXPECT_EQ((std::vector<std::string>{"b", "c", "a"}), keys());
}

TEST_F(LocalStorageTest, KeyIndexOutOfRange) {
    localStorageSetItem("only", "1");
    ScopedLogCapture capture;
    std::string key = "unchanged";
    EXPECT_FALSE(localStorageGetKey(1, &key));  // index == count: no key, no message
    EXPECT_EQ("unchanged", key);
    EXPECT_EQ("", capture.all());
    // A negative index, unlike an index one past the end, logs one error line.
    EXPECT_FALSE(localStorageGetKey(-1, &key));
    EXPECT_EQ("unchanged", key);
    EXPECT_EQ("Error in input localStorage index Less than zero\n", capture.out());
}

// The empty key is a key of its own; five items giving length 5 shows that no key overwrote
// another.
TEST_F(LocalStorageTest, TextIsBoundNeverSpliced) {
    // Quotes and SQL in keys and values are plain text.
    const std::vector<std::pair<std::string, std::string>> items = {
        {"it's", "a 'quoted' value"},
        {"x'); DROP TABLE data; --", "v"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80"},
        {"", "empty key"},
        {"empty value", ""},
    };
    for (const auto& item : items) {
        EXPECT_TRUE(localStorageSetItem(item.first, item.second)) << item.first;
    }
    for (const auto& item : items) {
        std::string value;
        EXPECT_TRUE(localStorageGetItem(item.first, &value)) << item.first;
        EXPECT_EQ(item.second, value) << item.first;
    }
    int length = 0;
    localStorageGetLength(length);
    EXPECT_EQ(static_cast<int>(items.size()), length);
}

TEST_F(LocalStorageTest, TextIsStoredWholeOrRefused) {
    using namespace std::string_literals;
    // Each case: what is set (after "slot" = "level 9 save"), whether the
    // store takes it, and the entries afterwards in key order.
    struct Case {
        const char* label;
        std::string key;
        std::string value;
        bool stored;
        std::vector<std::pair<std::string, std::string>> after;
    };
    const std::string save = "level 9 save";
    // Refused cases keep only "slot"; accepted keys holding U+0000 sit beside "slot" rather than
    // replacing it.
    const Case cases[] = {
        {"a key holding U+0000 is another key", "slot\0backup"s, "empty", true,
         {{"slot", save}, {"slot\0backup"s, "empty"}}},
        {"a key ending in U+0000", "slot\0"s, "x", true, {{"slot", save}, {"slot\0"s, "x"}}},
        {"a value holding U+0000", "slot", "ab\0cd"s, true, {{"slot", "ab\0cd"s}}},
        {"a value of U+0000 alone", "slot", "\0"s, true, {{"slot", "\0"s}}},
        {"a value with a lone high surrogate", "slot", "Zo\xC3\xAB\xED\xA0\xBD", false, {{"slot", save}}},
        {"a value with a lone low surrogate", "slot", "a\xED\xB8\x80" "b", false, {{"slot", save}}},
        {"a key with a lone surrogate", "slot\xED\xA0\x80", "v", false, {{"slot", save}}},
        {"a value that is not UTF-8", "slot", "\xFF\xFE", false, {{"slot", save}}},
        {"an overlong form", "slot", "\xC0\x80", false, {{"slot", save}}},
        {"a key cut inside a character", "\xE6\xBC", "v", false, {{"slot", save}}},
        {"four bytes past U+10FFFF", "slot", "\xF4\x90\x80\x80", false, {{"slot", save}}},
        {"whole text of every plane", "\xF0\x9F\x98\x80\0\xE6\xBC\xA2"s, "\xEF\xBF\xBF\x7F", true,
         {{"slot", save}, {"\xF0\x9F\x98\x80\0\xE6\xBC\xA2"s, "\xEF\xBF\xBF\x7F"}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(localStorageClear());
        ASSERT_TRUE(localStorageSetItem("slot", save));
        ScopedLogCapture capture;
        // A refused write must log exactly one setItem error, and an accepted one must log
        // nothing.
        EXPECT_EQ(c.stored, localStorageSetItem(c.key, c.value)) << c.label;
        EXPECT_EQ(c.stored ? "" : "Error in localStorage.setItem()\n", capture.out()) << c.label;
        std::vector<std::pair<std::string, std::string>> entries;
        for (const std::string& key : keys()) {
            // "missing" shows up in `entries` if a key is listed but its get fails.
            std::string value = "missing";
            EXPECT_TRUE(localStorageGetItem(key, &value)) << c.label;
            entries.emplace_back(key, value);
        }
        EXPECT_EQ(c.after, entries) << c.label;
    }
    // A key holding U+0000 is removed alone.
    ASSERT_TRUE(localStorageClear());
    ASSERT_TRUE(localStorageSetItem("slot", save));
    ASSERT_TRUE(localStorageSetItem("slot\0backup"s, "empty"));
    EXPECT_TRUE(localStorageRemoveItem("slot\0backup"s));
    std::string value;
    EXPECT_TRUE(localStorageGetItem("slot", &value));
    EXPECT_EQ(save, value);
    EXPECT_FALSE(localStorageGetItem("slot\0backup"s, &value));
}

// Random keys and values (U+0000, lone surrogates' three-byte forms, bytes
// that are not UTF-8, unicode) set, read, removed and cleared, against a
// model of the store: every stored text reads back byte for byte, the key
// order is the order of last writes, and a refused write leaves the store as
// it was. TARVO_STORE_SEEDS (a list such as "3,17") replaces the seeds.
TEST_F(LocalStorageTest, RandomTextsReadBackWholeOrAreRefused) {
    using namespace std::string_literals;
    std::vector<unsigned> seeds;
    // Empty items are skipped, so "3,,17" gives 3 and 17; a non-numeric item parses as 0.
    if (const char* list = std::getenv("TARVO_STORE_SEEDS")) {
        std::stringstream in(list);
        std::string item;
        while (std::getline(in, item, ',')) {
            if (!item.empty()) seeds.push_back(static_cast<unsigned>(std::strtoul(item.c_str(), nullptr, 10)));
        }
    }
    // With no seeds from the environment, seeds 1 to 40 are used.
    if (seeds.empty()) {
        for (unsigned seed = 1; seed <= 40; ++seed) seeds.push_back(seed);
    }
    // Pieces the store holds, and pieces it must refuse (each of those holds
    // a byte no other piece has: 0xED, 0xFF, 0xC0 or 0xF8).
    const std::string good[] = {"a", "b", "slot", "\0"s, "\0\0"s, " ", "'", "\xC3\xA9", "\xE6\xBC\xA2",
                                "\xF0\x9F\x98\x80", "\xEF\xBF\xBF", "\x7F", "\x01", "%", ""};
    // Every bad piece holds one of the four bytes refusedText looks for, and no good piece does,
    // so refusedText predicts a refusal exactly.
    const std::string bad[] = {"\xED\xA0\x80", "\xED\xBF\xBF", "\xED\xA0\xBD", "\xFF", "\xC0\x80", "\xF8\x88\x80\x80\x80"};
    const auto refusedText = [](const std::string& text) {
        for (const unsigned char c : text) {
            if (c == 0xED || c == 0xFF || c == 0xC0 || c == 0xF8) return true;
        }
        return false;
    };
    for (const unsigned seed : seeds) {
        std::mt19937 rng(seed);
        // Zero to three pieces, each bad with chance 1 in 25; zero pieces gives the empty key,
        // which the store accepts.
        const auto text = [&]() {
            std::string out;
            const int pieces = static_cast<int>(rng() % 4);
            for (int i = 0; i < pieces; ++i) {
                out += rng() % 25 == 0 ? bad[rng() % (sizeof bad / sizeof bad[0])]
                                       : good[rng() % (sizeof good / sizeof good[0])];
            }
            return out;
        };
        ASSERT_TRUE(localStorageClear());
        // Erasing then appending in the set branch mirrors the store moving a rewritten key to the
        // end.
        std::vector<std::pair<std::string, std::string>> model;  // in key order
        const auto find = [&](const std::string& key) {
            for (auto it = model.begin(); it != model.end(); ++it) {
                if (it->first == key) return it;
            }
            return model.end();
        };
        std::string trace;
        // Per step: set half the time (op 0 to 4), get 3 in 10, remove 1 in 10; for op 9, clear
        // happens only when rng() % 8 == 0, so about 1 step in 80, otherwise the step does nothing
        // but is still checked.
        for (int step = 0; step < 120; ++step) {
            const unsigned op = rng() % 10;
            const std::string key = text();
            std::string shown;
            // The key in hex goes into `trace`, so a failure prints the operations that led to it,
            // NULs and bad bytes included.
            for (const unsigned char c : key) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%02X", c);
                shown += hex;
            }
            if (op < 5) {
                const std::string value = text();
                const bool refused = refusedText(key) || refusedText(value);
                trace += " set(" + shown + ")";
                // Swallows the setItem error lines that refused writes log.
                ScopedLogCapture quiet;
                ASSERT_EQ(!refused, localStorageSetItem(key, value)) << "seed " << seed << trace;
                if (!refused) {
                    const auto it = find(key);
                    if (it != model.end()) model.erase(it);
                    model.emplace_back(key, value);
                }
            } else if (op < 8) {
                trace += " get(" + shown + ")";
                std::string value = "unchanged";
                const auto it = find(key);
                ASSERT_EQ(it != model.end(), localStorageGetItem(key, &value)) << "seed " << seed << trace;
                // A get of an absent key must leave `value` untouched.
                ASSERT_EQ(it != model.end() ? it->second : "unchanged", value) << "seed " << seed << trace;
            } else if (op < 9) {
                trace += " remove(" + shown + ")";
                ASSERT_TRUE(localStorageRemoveItem(key));
                const auto it = find(key);
                if (it != model.end()) model.erase(it);
            } else if (rng() % 8 == 0) {
                trace += " clear";
                ASSERT_TRUE(localStorageClear());
                model.clear();
            }
            // The whole store against the model.
            std::vector<std::pair<std::string, std::string>> entries;
            for (const std::string& k : keys()) {
                std::string value;
                EXPECT_TRUE(localStorageGetItem(k, &value));
                entries.emplace_back(k, value);
            }
            // The whole store is compared after every step; the message gives the seed in the form
            // the environment variable takes.
            ASSERT_EQ(model, entries) << "seed " << seed << " (TARVO_STORE_SEEDS=" << seed << ")" << trace;
        }
    }
}

// An empty path opens a store held only in memory; closing discards it, so a reopen finds no "k".
TEST(LocalStorage, InMemoryStoreForgetsOnClose) {
    ASSERT_TRUE(localStorageInit(""));
    EXPECT_TRUE(localStorageSetItem("k", "v"));
    std::string value;
    EXPECT_TRUE(localStorageGetItem("k", &value));
    localStorageFree();
    localStorageFree();  // a second close does nothing
    EXPECT_FALSE(localStorageIsOpen());
    ASSERT_TRUE(localStorageInit(""));
    EXPECT_FALSE(localStorageGetItem("k", &value));
    localStorageFree();
}

// A second init on an open store answers true but keeps the first store, so "second.sqlite" is
// never created.
TEST(LocalStorage, SecondInitKeepsTheOpenStore) {
    TempDir dir;
    ASSERT_TRUE(localStorageInit(dir / "first.sqlite"));
    localStorageSetItem("k", "first");
    EXPECT_TRUE(localStorageInit(dir / "second.sqlite"));
    std::string value;
    EXPECT_TRUE(localStorageGetItem("k", &value));
    EXPECT_EQ("first", value);
    localStorageFree();
    EXPECT_FALSE(filestest::exists(dir / "second.sqlite"));
}

TEST(LocalStorage, FailedOpenLeavesTheStoreClosed) {
    using namespace std::string_literals;
    TempDir dir;
    const struct {
        const char* what;
        std::string path;
        const char* message;
    } cases[] = {
        {"missing folder", dir / "no/such/dir/jsb.sqlite", "Error initializing DB\n"},
        {"not a database", dir / "junk.sqlite", "Error in CREATE TABLE\n"},
        // A name the file system cannot hold: SQLite would open cut.sqlite.
        {"NUL in the name", dir / "cut.sqlite" + "\0x"s, "Error initializing DB\n"},
        {"NUL at the end", dir / "cut.sqlite" + "\0"s, "Error initializing DB\n"},
    };
    // A file that exists but is not a database: its open fails at table creation, per the expected
    // message.
    writeFile(dir / "junk.sqlite", std::string(4096, 'j'));
    for (const auto& c : cases) {
        ScopedLogCapture capture;
        EXPECT_FALSE(localStorageInit(c.path)) << c.what;
        EXPECT_FALSE(localStorageIsOpen()) << c.what;
        EXPECT_EQ(c.message, capture.out()) << c.what;

        // Every operation answers failure, none touches a missing statement.
        capture.clear();
        std::string text = "unchanged";
        // Starts at 7 to show that a failed length call writes 0.
        int length = 7;
        EXPECT_FALSE(localStorageSetItem("k", "v"));
        EXPECT_FALSE(localStorageGetItem("k", &text));
        EXPECT_FALSE(localStorageRemoveItem("k"));
        EXPECT_FALSE(localStorageClear());
        EXPECT_FALSE(localStorageGetKey(0, &text));
        EXPECT_FALSE(localStorageGetLength(length));
        EXPECT_EQ("unchanged", text);
        EXPECT_EQ(0, length);
        // Each failing call logs exactly one line naming itself, in call order.
        EXPECT_EQ(
            "Error in localStorage.setItem()\nError in localStorage.getItem()\n"
            "Error in localStorage.removeItem()\nError in localStorage.clear()\n"
            "Error in localStorage.key(n)\nError in localStorage.length\n",
            capture.out());
        // Closing after a failed open must do nothing harmful, so the next case starts closed.
        localStorageFree();
    }
    // Neither NUL-named path may have created a file cut at the NUL.
    EXPECT_FALSE(filestest::exists(dir / "cut.sqlite"));
    // A good path opens afterwards.
    EXPECT_TRUE(localStorageInit(dir / "good.sqlite"));
    localStorageFree();
}

// Helper run in a child process by the test below: writes into the store
// named by the environment and exits. Skipped in a normal run.
TEST(LocalStorageHelper, WriteForNextProcess) {
    // Without the variable this test is skipped, so a normal run of the suite leaves it idle.
    const char* path = std::getenv(kHelperEnv);
    if (path == nullptr) {
        GTEST_SKIP() << "only runs as the child of WrittenInOneProcessReadInTheNext";
    }
    ASSERT_TRUE(localStorageInit(path));
    ASSERT_TRUE(localStorageSetItem("from child", "saved \xC3\xA9"));
    ASSERT_TRUE(localStorageSetItem("second", "2"));
    localStorageFree();
}

TEST(LocalStorage, WrittenInOneProcessReadInTheNext) {
    TempDir dir;
    const std::string db = dir / "jsb.sqlite";
    const std::string envEntry = std::string(kHelperEnv) + "=" + db;

    std::vector<std::string> env;
    // The strings live in `env`, which is complete before any pointer is taken into it; adding to
    // it afterwards could reallocate it and leave `envp` pointing at freed memory.
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    env.push_back(envEntry);
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(&entry[0]);
    }
    envp.push_back(nullptr);
    // Reruns this same test binary (a Linux path), filtered to the helper test alone.
    std::string exe = "/proc/self/exe";
    std::string filter = "--gtest_filter=LocalStorageHelper.WriteForNextProcess";
    char* argv[] = {&exe[0], &filter[0], nullptr};

    pid_t child = 0;
    ASSERT_EQ(0, posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // Exit status 0 means the helper's ASSERTs all passed, since the test runner exits nonzero on
    // any failure.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    ASSERT_NE(child, getpid());

    ASSERT_TRUE(localStorageInit(db));
    std::string value;
    EXPECT_TRUE(localStorageGetItem("from child", &value));
    EXPECT_EQ("saved \xC3\xA9", value);
    std::string key;
    // Index 1 is "second" because the child wrote it after "from child", and key order follows
    // write order.
    EXPECT_TRUE(localStorageGetKey(1, &key));
    EXPECT_EQ("second", key);
    localStorageFree();
}
