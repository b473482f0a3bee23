// Small helpers the game's native services share: their settings (read
// from the environment, with the game's own values as defaults), masking of
// identifiers and keys in log lines, and JSON string escaping for the texts
// they hand to script. Any thread.
#pragma once

#include <string>

// The environment variable `name` when set and not empty, else `fallback`.
std::string serviceSetting(const char* name, const char* fallback);

// A short prefix of an identifier or key, fit for a log line: at most the
// first four characters followed by "***" ("" stays "", a text of four
// characters or fewer shows only "***").
std::string maskedId(const std::string& id);

// `text` as the inside of a JSON string: quotation mark, backslash and every
// control character escaped; bytes that are not valid UTF-8 become U+FFFD so
// the result is always valid JSON and UTF-8.
std::string jsonEscape(const std::string& text);
