// [Mutation] the URI parser and the header-line readers fed mutated texts:
// no crash, no read outside the input (run under the sanitizers), and the
// results keep their invariants.
#include "network/HttpHeaderLines.h"
#include "network/Uri.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace tarvo2d::network;

namespace {

const char kAlphabet[] = ":/?#[]@&=%.+-_~ \t\r\n\0aZ09HTP";

std::string mutate(std::string text, std::mt19937& rng) {
    std::uniform_int_distribution<int> op(0, 4);
    std::uniform_int_distribution<int> letter(0, int(sizeof(kAlphabet)) - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    const int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits; ++e) {
        const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        switch (op(rng)) {
            case 0:
                text.insert(text.begin() + long(at), kAlphabet[letter(rng)]);
                break;
            case 1:
                if (!text.empty() && at < text.size()) {
                    text.erase(at, 1 + rng() % 4);
                }
                break;
            case 2:
                if (at < text.size()) {
                    text[at] = char(byte(rng));
                }
                break;
            case 3:
                if (!text.empty()) {
                    const size_t from = rng() % text.size();
                    text.insert(at, text.substr(from, 1 + rng() % 8));
                }
                break;
            default:
                text = text.substr(0, at);
                break;
        }
    }
    return text;
}

}  // namespace

TEST(Mutation, UriParser) {
    const std::vector<std::string> seeds = {
        "ws://[::1]:9000/chat?x=1#f", "WSS://me:secret@host", "host:8080/a", "user:pw@example.org",
        "news:group?u=ws://h",        "http://h:65535/?a=1&&b&=3",  "https://[fe80::1%25eth0]:443/p"};
    std::mt19937 rng(20261214);
    int valid = 0;
    for (int i = 0; i < 60000; ++i) {
        const std::string text = mutate(seeds[size_t(i) % seeds.size()], rng);
        const Uri uri = Uri::parse(text);
        if (!uri.isValid()) {
            ASSERT_EQ(uri, Uri()) << text;
            continue;
        }
        ++valid;
        // Invariants of a parsed value.
        ASSERT_EQ(uri.isSecure(), uri.getScheme() == "https" || uri.getScheme() == "wss");
        ASSERT_EQ(uri.getPathEtc().compare(0, uri.getPath().size(), uri.getPath()), 0);
        for (const auto& param : uri.getQueryParams()) {
            ASSERT_FALSE(param.first.empty());
            ASSERT_EQ(param.first.find_first_of("&="), std::string::npos);
        }
        if (!uri.getHost().empty() && uri.getHost()[0] == '[') {
            ASSERT_EQ(uri.getHost().back(), ']');
        }
        // Rebuilt texts of values with a scheme parse to the same value.
        if (!uri.getScheme().empty() && uri.hasAuthority() && uri.getScheme() == text.substr(0, uri.getScheme().size())) {
            const Uri again = Uri::parse(uri.toString());
            ASSERT_EQ(again.getHost(), uri.getHost()) << text;
            ASSERT_EQ(again.getPort(), uri.getPort()) << text;
        }
    }
    EXPECT_GT(valid, 1000);  // the mutations keep reaching the deep paths
}

TEST(Mutation, HeaderLines) {
    const std::vector<std::string> seeds = {"HTTP/1.1 200 OK\r", "HTTP/2 404", "Content-Type: text/html\r",
                                            "X-A:  b c \r", "HTTP/1.0 301 Moved Permanently"};
    std::mt19937 rng(7);
    int statusLines = 0;
    for (int i = 0; i < 60000; ++i) {
        const std::string line = mutate(seeds[size_t(i) % seeds.size()], rng);
        int code = 0;
        std::string reason;
        if (parseStatusLine(line, &code, &reason)) {
            ++statusLines;
            ASSERT_GE(code, 0);
            ASSERT_LE(code, 999);
            ASSERT_TRUE(reason.empty() || (reason.back() != '\r' && reason.back() != ' '));
        }
        std::string name;
        std::string value;
        if (parseHeaderField(line, &name, &value)) {
            ASSERT_FALSE(name.empty());
            ASSERT_TRUE(value.empty() || value.back() != '\r');
        }
    }
    EXPECT_GT(statusLines, 1000);
}
