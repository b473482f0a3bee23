// The services' shared helpers: JSON escaping, id masking and settings.
#include "ServiceSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ServiceSupport, JsonEscapeKeepsEveryTextValidJson) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"back\\slash", "back\\\\slash"},
        {"a\nb\rc\td\be\ff", "a\\nb\\rc\\td\\be\\ff"},
        {std::string("nul\0x", 5), "nul\\u0000x"},
        {"\x01\x1f\x7f", "\\u0001\\u001f\\u007f"},
        {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},                  // valid UTF-8 stays
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"bad\xFFtail", "bad\xEF\xBF\xBDtail"},             // invalid byte
        {"\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // cut sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonEscape(c.in), c.out) << c.in;
    }
}

TEST(ServiceSupport, MaskedIdShowsOnlyAShortPrefix) {
    // Longer than four characters: the first four, then three stars. Four or fewer show only the
    // stars, and an empty id stays empty.
    EXPECT_EQ(maskedId("4829301667"), "4829***");
    EXPECT_EQ(maskedId("abcd"), "***");
    EXPECT_EQ(maskedId("ab"), "***");
    EXPECT_EQ(maskedId(""), "");
}

TEST(ServiceSupport, SettingsOverrideTheDefaults) {
    unsetenv("TARVO_TEST_SETTING");
    // An unset variable gives the fallback, while a set, non-empty one replaces it.
    EXPECT_EQ(serviceSetting("TARVO_TEST_SETTING", "fallback"), "fallback");
    setenv("TARVO_TEST_SETTING", "", 1);
    EXPECT_EQ(serviceSetting("TARVO_TEST_SETTING", "fallback"), "fallback") << "empty counts as unset";
    setenv("TARVO_TEST_SETTING", "mine", 1);
    EXPECT_EQ(serviceSetting("TARVO_TEST_SETTING", "fallback"), "mine");
    // Leaves the variable unset for other tests.
    unsetenv("TARVO_TEST_SETTING");
}
