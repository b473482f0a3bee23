// [Uri] parsing: the fields of each form, failures, query parameters,
// rebuilding.
#include "network/Uri.h"

#include <gtest/gtest.h>

using tarvo2d::network::Uri;

namespace {

struct UriCase {
    const char* text;
    bool valid;
    const char* scheme;
    bool secure;
    const char* user;
    const char* password;
    const char* host;
    const char* hostName;
    unsigned port;
    const char* authority;
    const char* path;
    const char* query;
    const char* fragment;
    const char* pathEtc;
};

const UriCase kCases[] = {
    {"ws://[::1]:9000/chat?x=1#f", true, "ws", false, "", "", "[::1]", "::1", 9000, "[::1]:9000", "/chat", "x=1",
     "f", "/chat?x=1#f"},
    {"WSS://me:secret@host", true, "wss", true, "me", "secret", "host", "host", 0, "me:secret@host", "", "", "",
     ""},
    {"host:8080/a", true, "", false, "", "", "host", "host", 8080, "host:8080", "/a", "", "", "/a"},
    {"user:pw@example.org", true, "", false, "user", "pw", "example.org", "example.org", 0, "user:pw@example.org",
     "", "", "", ""},
    {"news:group?u=ws://h", true, "news", false, "", "", "", "", 0, "", "group", "u=ws://h", "", "group?u=ws://h"},
    {"https://u@h:443/p/q?#", true, "https", true, "u", "", "h", "h", 443, "u@h:443", "/p/q", "", "", "/p/q"},
    {"http://h:/x", true, "http", false, "", "", "h", "h", 0, "h", "/x", "", "", "/x"},
    {"http://h:65535/", true, "http", false, "", "", "h", "h", 65535, "h:65535", "/", "", "", "/"},
    {"http://a@b@c/", true, "http", false, "a", "", "b@c", "b@c", 0, "a@b@c", "/", "", "", "/"},
    // failures: the cleared value
    {"", false, "", false, "", "", "", "", 0, "", "", "", "", ""},
    {"ws://host:abc/", false, "", false, "", "", "", "", 0, "", "", "", "", ""},
    {"host:70000", false, "", false, "", "", "", "", 0, "", "", "", "", ""},
    {"ws://h:65536/", false, "", false, "", "", "", "", 0, "", "", "", "", ""},
    {"ws://h:99999999999999999999/", false, "", false, "", "", "", "", 0, "", "", "", "", ""},
    {"ws://[::1/x", false, "", false, "", "", "", "", 0, "", "", "", "", ""},
    {"host?u=ws://h", false, "", false, "", "", "", "", 0, "", "", "", "", ""},
    {"1ws://h/", false, "", false, "", "", "", "", 0, "", "", "", "", ""},
    {"ws://h/#a\nb", false, "", false, "", "", "", "", 0, "", "", "", "", ""},
    {"ws://[::1]x/", false, "", false, "", "", "", "", 0, "", "", "", "", ""},
};

}  // namespace

TEST(Uri, FieldTable) {
    for (const UriCase& c : kCases) {
        SCOPED_TRACE(c.text);
        const Uri uri = Uri::parse(c.text);
        EXPECT_EQ(uri.isValid(), c.valid);
        EXPECT_EQ(uri.getScheme(), c.scheme);
        EXPECT_EQ(uri.isSecure(), c.secure);
        EXPECT_EQ(uri.getUserName(), c.user);
        EXPECT_EQ(uri.getPassword(), c.password);
        EXPECT_EQ(uri.getHost(), c.host);
        EXPECT_EQ(uri.getHostName(), c.hostName);
        EXPECT_EQ(uri.getPort(), c.port);
        EXPECT_EQ(uri.getAuthority(), c.authority);
        EXPECT_EQ(uri.getPath(), c.path);
        EXPECT_EQ(uri.getQuery(), c.query);
        EXPECT_EQ(uri.getFragment(), c.fragment);
        EXPECT_EQ(uri.getPathEtc(), c.pathEtc);
        if (!c.valid) {
            EXPECT_EQ(uri, Uri());
        }
    }
}

TEST(Uri, AuthorityFlag) {
    EXPECT_TRUE(Uri::parse("ws://h/x").hasAuthority());
    EXPECT_FALSE(Uri::parse("news:group?u=ws://h").hasAuthority());
    // without "://" the text is read as an authority: "news:group" is no host:port
    EXPECT_FALSE(Uri::parse("news:group").isValid());
}

TEST(Uri, QueryParameters) {
    const Uri uri = Uri::parse("http://h/?a=1&&b&=3&c=x=y&d=");
    const Uri::QueryParams expected = {{"a", "1"}, {"b", ""}, {"d", ""}};
    EXPECT_EQ(uri.getQueryParams(), expected);
    // kept as they stand: no decoding
    EXPECT_EQ(Uri::parse("http://h/?n=a%20b+c").getQueryParams(), (Uri::QueryParams{{"n", "a%20b+c"}}));
    EXPECT_TRUE(Uri::parse("http://h/").getQueryParams().empty());
}

TEST(Uri, ToStringRebuilds) {
    EXPECT_EQ(Uri::parse("ws://[::1]:9000/chat?x=1#f").toString(), "ws://[::1]:9000/chat?x=1#f");
    EXPECT_EQ(Uri::parse("wss://me:pw@h:1/p").toString(), "wss://me:pw@h:1/p");
    EXPECT_EQ(Uri::parse("wss://me@h/p").toString(), "wss://me@h/p");
    EXPECT_EQ(Uri::parse("news:group?u=ws://h").toString(), "news:group?u=ws://h");
    EXPECT_EQ(Uri::parse("host:8080/a").toString(), "://host:8080/a");
}

TEST(Uri, CopiesCompareEqual) {
    const Uri a = Uri::parse("ws://h:1/p?q=1");
    Uri b;
    b = a;
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Uri::parse("ws://h:2/p?q=1"));
}

TEST(Uri, LongTextsAreSafe) {
    // A scanner, not a backtracking engine: long texts neither overflow nor crawl.
    const std::string longPath = "http://h/" + std::string(1 << 20, 'a') + "?" + std::string(1 << 20, '&');
    const Uri uri = Uri::parse(longPath);
    EXPECT_TRUE(uri.isValid());
    EXPECT_TRUE(uri.getQueryParams().empty());
}
