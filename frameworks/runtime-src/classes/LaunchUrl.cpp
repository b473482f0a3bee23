#include "LaunchUrl.h"

#include <cctype>
#include <cstdio>

namespace launch_url {

std::string escapeForScriptString(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\\': out += "\\\\"; continue;
            case '\'': out += "\\'"; continue;
            case '"': out += "\\\""; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            out += escaped;
            continue;
        }
        // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end a line in older script
        // grammars.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string callbackScript(const std::string& url) {
    return "window.__pendingNativeCallbackUrl = '" + escapeForScriptString(url) +
           "';if (typeof window.onNativeCallback === 'function') {  "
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
        if (!schemeChar || (i == 0 && !std::isalpha(c))) {
            break;
        }
    }
    if (colon == std::string::npos || colon == 0) {
        return std::string();
    }
    const std::string scheme = url.substr(0, colon);
    const size_t end = url.find_first_of("?#", colon + 1);
    std::string rest = url.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
    if (rest.compare(0, 2, "//") != 0) {
        return scheme + ":" + rest;
    }
    const size_t pathStart = rest.find('/', 2);
    std::string authority = rest.substr(2, pathStart == std::string::npos ? std::string::npos : pathStart - 2);
    const std::string path = pathStart == std::string::npos ? std::string() : rest.substr(pathStart);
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
