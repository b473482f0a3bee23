#include "AppTestSupport.h"
#include "LaunchUrl.h"

using app_test::ModulesEngineTest;

namespace {

class LaunchUrlTest : public ModulesEngineTest {};

const char* const kUrls[] = {
    "zavikwebview://open?room=it's&name=O'Brien",
    "zavikwebview://path\\with\\backslashes\\",
    "zavikwebview://x?a=\\'b\\\\'c",
    "zavikwebview://quote\"double",
    "zavikwebview://lines\nnext\rline\ttab",
    "zavikwebview://sep\xE2\x80\xA8line\xE2\x80\xA9para",
    "zavikwebview://ctl\x01\x1f\x7f",
    "zavikwebview://x';globalThis.injected=1;'",
    "",
};

}  // namespace

TEST_F(LaunchUrlTest, UrlReachesOnNativeCallbackIntact) {
    for (const char* url : kUrls) {
        eval("var received = []; window.onNativeCallback = function (u) { received.push(u); };");
        const std::string script = launch_url::callbackScript(url);
        bool ok = false;
        _engine->evalString(script.c_str(), static_cast<ssize_t>(script.size()));
        se::Value count = eval("received.length", &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(count.toInt32(), 1) << url;
        se::Value got = eval("received[0]");
        EXPECT_EQ(got.toString(), url);
        EXPECT_EQ(eval("typeof window.__pendingNativeCallbackUrl").toString(), "undefined");
    }
    EXPECT_EQ(eval("typeof globalThis.injected").toString(), "undefined");
}

TEST_F(LaunchUrlTest, UrlStaysPendingWithoutHandler) {
    const std::string url = "zavikwebview://later?x='1'\\";
    const std::string script = launch_url::callbackScript(url);
    _engine->evalString(script.c_str(), static_cast<ssize_t>(script.size()));
    EXPECT_EQ(eval("window.__pendingNativeCallbackUrl").toString(), url);
}

TEST(LaunchUrl, LoggableFormKeepsSchemeHostPathOnly) {
    struct Case {
        const char* url;
        const char* logged;
    };
    const Case cases[] = {
        {"zavikwebview://open/room?token=secret#frag", "zavikwebview://open/room"},
        {"zavikwebview://user:pass@host:8080/p?q", "zavikwebview://host/p"},
        {"zavikwebview://host", "zavikwebview://host"},
        {"zavikwebview:opaque?token=1", "zavikwebview:opaque"},
        {"https://[::1]:443/x#y", "https://[::1]/x"},
        {"no scheme here", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(launch_url::loggableForm(c.url), c.logged) << c.url;
    }
}
