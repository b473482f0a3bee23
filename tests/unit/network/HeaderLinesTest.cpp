// [HttpHeaderLines] status lines, header fields, the status text table and
// the request-header check.
#include "network/HttpClient.h"
#include "network/HttpHeaderLines.h"

#include <gtest/gtest.h>

using namespace tarvo2d::network;

TEST(HttpHeaderLines, StatusLines) {
    struct Case {
        const char* line;
        bool ok;
        int code;
        const char* reason;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r", true, 200, "OK"},
        {"HTTP/1.0 404 Not Found", true, 404, "Not Found"},
        {"HTTP/1.1 404", true, 404, ""},
        {"HTTP/1.1 404\r", true, 404, ""},
        {"HTTP/2 200", true, 200, ""},
        {"HTTP/2 204 \r", true, 204, ""},
        {"HTTP/3 301 Moved Permanently\r", true, 301, "Moved Permanently"},
        {"HTTP/1.1 200 A reason with  blanks \r", true, 200, "A reason with  blanks"},
        {"HTTP/1.1 2000 OK", false, 0, ""},
        {"HTTP/1.1 20 OK", false, 0, ""},
        {"HTTP/1.1200 OK", false, 0, ""},
        {"HTTP/ 200 OK", false, 0, ""},
        {"HTTP/1. 200 OK", false, 0, ""},
        {"HTTP/1.1 20x OK", false, 0, ""},
        {"http/1.1 200 OK", false, 0, ""},
        {"Content-Type: HTTP/1.1 200", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int code = -7;
        std::string reason = "unchanged";
        EXPECT_EQ(parseStatusLine(c.line, &code, &reason), c.ok);
        if (c.ok) {
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(reason, c.reason);
        }
    }
}

TEST(HttpHeaderLines, Fields) {
    std::string name;
    std::string value;
    ASSERT_TRUE(parseHeaderField("Content-Type: text/html\r", &name, &value));
    EXPECT_EQ(name, "content-type");
    EXPECT_EQ(value, "text/html");
    ASSERT_TRUE(parseHeaderField("X-Empty:", &name, &value));
    EXPECT_EQ(name, "x-empty");
    EXPECT_EQ(value, "");
    ASSERT_TRUE(parseHeaderField("X-Time:  12:30:00 \r", &name, &value));
    EXPECT_EQ(value, "12:30:00");
    EXPECT_FALSE(parseHeaderField(": no name", &name, &value));
    EXPECT_FALSE(parseHeaderField("no colon", &name, &value));
    EXPECT_FALSE(parseHeaderField("\r", &name, &value));
}

TEST(HttpHeaderLines, StatusTexts) {
    EXPECT_STREQ(httpStatusText(404), "Not Found");
    EXPECT_STREQ(httpStatusText(100), "Continue");
    EXPECT_STREQ(httpStatusText(599), "Network Connect Timeout Error");
    EXPECT_STREQ(httpStatusText(418), "I'm a teapot");
    EXPECT_EQ(httpStatusText(299), nullptr);
    EXPECT_EQ(httpStatusText(-1), nullptr);
}

TEST(HttpHeaderLines, RequestHeaderCheck) {
    EXPECT_TRUE(isValidHeaderLine("X-Token: abc"));
    EXPECT_TRUE(isValidHeaderLine("Accept: */*"));
    EXPECT_TRUE(isValidHeaderLine("X-Empty: "));
    EXPECT_FALSE(isValidHeaderLine("X-Bad: a\r\nInjected: 1"));
    EXPECT_FALSE(isValidHeaderLine("X-Bad: a\nb"));
    EXPECT_FALSE(isValidHeaderLine(std::string("X-Bad: a\0b", 10)));
    EXPECT_FALSE(isValidHeaderLine("Bad Name: v"));
    EXPECT_FALSE(isValidHeaderLine("Bad(Name): v"));
    EXPECT_FALSE(isValidHeaderLine(": v"));
    EXPECT_FALSE(isValidHeaderLine("NoColon"));
}
