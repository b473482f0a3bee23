// The launch URL handed to the scripts.
//
// A URL of the game's scheme given on the command line reaches the scripts'
// `window.onNativeCallback` unchanged. It travels inside a script string
// literal, so every character that could end or alter the literal is
// escaped. The log shows only the URL's scheme, host and path: the query and
// fragment may carry tokens.
//
// Threads: any (pure text functions).
#pragma once

#include <string>

namespace launch_url {

// The script text that stores the URL in window.__pendingNativeCallbackUrl
// and hands it to window.onNativeCallback when that is a function.
std::string callbackScript(const std::string& url);

// "scheme://host/path" of `url` (user information, port, query and fragment
// left out); for a URL without "//" the scheme and path; an empty text when
// the URL has no scheme.
std::string loggableForm(const std::string& url);

}  // namespace launch_url
