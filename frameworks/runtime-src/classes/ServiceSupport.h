// Small helpers the game's native services share: their settings (read
// from the environment, with the game's own values as defaults), masking of
// identifiers and keys in log lines, and JSON string escaping for the texts
// they hand to script. Any thread.
#pragma once

#include "base/JsonText.h"

#include <string>

// The environment variable `name` when set and not empty, else `fallback`.
std::string serviceSetting(const char* name, const char* fallback);

// A short prefix of an identifier or key, fit for a log line: at most the
// first four characters followed by "***" ("" stays "", a text of four
// characters or fewer shows only "***").
std::string maskedId(const std::string& id);

// JSON string escaping for the texts the services hand to script: the
// engine's one escaper (always valid JSON and UTF-8).
using tarvo2d::jsonEscape;
