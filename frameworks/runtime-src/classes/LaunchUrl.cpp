/*
 * Pure text helpers for the launch URL. callbackScript wraps the URL as a quoted script string,
 * and loggableForm reduces it to the parts that are safe to log.
 */
#include "LaunchUrl.h"

#include "base/StringUtils.h"

#include <cctype>

namespace launch_url {

std::string callbackScript(const std::string& url) {
    // The URL is stored on window first, so it stays pending if no handler exists yet; it is
    // deleted only after the handler has received it.
    return "window.__pendingNativeCallbackUrl = " + tarvo2d::quoteForScript(url) +
           ";if (typeof window.onNativeCallback === 'function') {  "
           "window.onNativeCallback(window.__pendingNativeCallbackUrl);  "
           "delete window.__pendingNativeCallbackUrl;}";
}

std::string loggableForm(const std::string& url) {
    size_t colon = std::string::npos;
    for (size_t i = 0; i < url.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c == ':') {
            colon = i;
            break;
        }
        const bool schemeChar = std::isalnum(c) || c == '+' || c == '-' || c == '.';
        // A scheme must start with a letter and go on with letters, digits, '+', '-' or '.' up to
        // the first ':'; anything else means no scheme and an empty result.
        if (!schemeChar || (i == 0 && !std::isalpha(c))) {
            break;
        }
    }
    if (colon == std::string::npos || colon == 0) {
        return std::string();
    }
    const std::string scheme = url.substr(0, colon);
    const size_t end = url.find_first_of("?#", colon + 1);
    // The query and fragment are cut at the first '?' or '#' after the scheme.
    std::string rest = url.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
    if (rest.compare(0, 2, "//") != 0) {
        return scheme + ":" + rest;
    }
    const size_t pathStart = rest.find('/', 2);
    std::string authority = rest.substr(2, pathStart == std::string::npos ? std::string::npos : pathStart - 2);
    const std::string path = pathStart == std::string::npos ? std::string() : rest.substr(pathStart);
    // The last '@' ends any user information, so a password or token inside it is dropped.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    // Drop a port, but keep a bracketed IPv6 host whole.
    const size_t portColon = authority.rfind(':');
    if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
        authority.erase(portColon);
    }
    return scheme + "://" + authority + path;
}

}  // namespace launch_url
