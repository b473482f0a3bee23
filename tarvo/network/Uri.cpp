/*
 * Splits a URI text into its parts with a hand-written scanner. doParse first cuts the scheme, the
 * hier part, the query and the fragment. It then splits an authority ("//" form) into user,
 * password, host and port through parseAuthority and parseHostPort, and last fills in the derived
 * strings: authority, path with its tail, and host name without brackets. parse wraps doParse and
 * resets the value on failure, so a half-filled Uri is never returned. getQueryParams splits the
 * stored query on first use into a mutable cache; toString and operator== read only the stored
 * fields.
 */
#include "network/Uri.h"

#include <cctype>

namespace tarvo2d {
namespace network {

namespace {

// Checked by character range, so only ASCII letters pass whatever the locale.
bool isSchemeStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Characters allowed after the first one of a scheme; for "svn+ssh" every character passes.
bool isSchemeChar(char c) {
    return isSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-';
}

// "." of the URI grammar's fragment and path tails matches anything but a
// line end.
bool hasLineEnd(const std::string& text, size_t from) {
    // True when a CR or LF appears at or after from; callers pass the index just past a '#' or at
    // a path's slash.
    return text.find_first_of("\r\n", from) != std::string::npos;
}

// host[:digits] with host either "[...]" (no "]" inside) or free of "[" and
// ":". The port must be at most 65535; an empty port gives 0.
bool parseHostPort(const std::string& text, std::string* host, uint16_t* port) {
    // hostEnd ends up just past the host: after ']' for a bracketed literal, otherwise at the
    // first '[' or ':'. "[::1]:80" gives 5 and "example:8080" gives 7.
    size_t hostEnd = 0;
    if (!text.empty() && text[0] == '[') {
        // Only the first ']' closes the literal, so "[a]b" leaves hostEnd at 3 and then fails,
        // because 'b' is not ':'.
        const size_t close = text.find(']');
        if (close == std::string::npos) {
            return false;
        }
        hostEnd = close + 1;
    } else {
        hostEnd = text.find_first_of("[:");
        if (hostEnd == std::string::npos) {
            hostEnd = text.size();
        }
    }
    // Checked after every digit, so the 32-bit value never overflows: "70000" fails at its fifth
    // digit. A ':' followed by no digits leaves 0.
    uint32_t value = 0;
    if (hostEnd < text.size()) {
        if (text[hostEnd] != ':') {
            return false;
        }
        for (size_t i = hostEnd + 1; i < text.size(); ++i) {
            const char c = text[i];
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + uint32_t(c - '0');
            if (value > 65535) {
                return false;
            }
        }
    }
    *host = text.substr(0, hostEnd);
    *port = uint16_t(value);
    return true;
}

// [user[:password]@]host[:port]
bool parseAuthority(const std::string& text, std::string* user, std::string* password, std::string* host,
                    uint16_t* port) {
    // userEnd is the first '@' or ':'. For "u:p@h:80" it is the ':' at 1, '@' is found at 3, the
    // password is "p" and "h:80" goes to parseHostPort. For "h:80" no '@' follows, so the text is
    // read as host:port.
    const size_t userEnd = text.find_first_of("@:");
    if (userEnd != std::string::npos) {
        size_t at = std::string::npos;
        std::string pass;
        if (text[userEnd] == '@') {
            at = userEnd;
        } else {
            at = text.find('@', userEnd + 1);
            if (at != std::string::npos) {
                pass = text.substr(userEnd + 1, at - userEnd - 1);
            }
        }
        // If there is no '@' or the part after it does not parse, user and password are cleared
        // and the whole text is tried again as host:port.
        if (at != std::string::npos && parseHostPort(text.substr(at + 1), host, port)) {
            *user = text.substr(0, userEnd);
            *password = pass;
            return true;
        }
    }
    user->clear();
    password->clear();
    return parseHostPort(text, host, port);
}

}  // namespace

// Resets on failure because doParse may already have stored the scheme, user, host or port before
// it failed.
Uri Uri::parse(const std::string& text) {
    Uri uri;
    if (!uri.doParse(text)) {
        uri.clear();
    }
    return uri;
}

bool Uri::doParse(const std::string& input) {
    if (input.empty()) {
        return false;
    }
    // Only "://" counts as a scheme marker. "mailto:x" gets the prefix, so "mailto" is read as a
    // host, "x" as its port, and the parse fails.
    const bool hasScheme = input.find("://") != std::string::npos;
    // The placeholder scheme only lets the rest be read in authority form; _scheme is stored only
    // when hasScheme is true.
    const std::string text = hasScheme ? input : "abc://" + input;

    // scheme ":" hier [ "?" query ] [ "#" fragment ]
    const size_t colon = text.find(':');
    // The scheme is everything before the first ':' and must start with a letter.
    if (colon == std::string::npos || colon == 0 || !isSchemeStart(text[0])) {
        return false;
    }
    for (size_t i = 1; i < colon; ++i) {
        if (!isSchemeChar(text[i])) {
            return false;
        }
    }
    const size_t hierEnd = text.find_first_of("?#", colon + 1);
    std::string hier = text.substr(colon + 1, hierEnd == std::string::npos ? std::string::npos : hierEnd - colon - 1);
    std::string query;
    std::string fragment;
    if (hierEnd != std::string::npos) {
        size_t fragmentStart = std::string::npos;
        if (text[hierEnd] == '?') {
            const size_t hash = text.find('#', hierEnd + 1);
            query = text.substr(hierEnd + 1, hash == std::string::npos ? std::string::npos : hash - hierEnd - 1);
            fragmentStart = hash;
        } else {
            fragmentStart = hierEnd;
        }
        if (fragmentStart != std::string::npos) {
            // A CR or LF anywhere in the fragment fails the whole parse; the query is not checked
            // for them.
            if (hasLineEnd(text, fragmentStart + 1)) {
                return false;
            }
            fragment = text.substr(fragmentStart + 1);
        }
    }

    if (hasScheme) {
        _scheme = text.substr(0, colon);
        // Goes through unsigned char so that tolower gets a non-negative value for every byte.
        for (char& c : _scheme) {
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        _secure = _scheme == "https" || _scheme == "wss";
    }

    // "//" authority [ "/" path ]
    bool authorityForm = hier.size() >= 2 && hier[0] == '/' && hier[1] == '/';
    size_t slash = std::string::npos;
    if (authorityForm) {
        slash = hier.find('/', 2);
        // A line end in the path drops authority form, so the whole hier, "//" included, becomes
        // the path and the host stays empty.
        if (slash != std::string::npos && hasLineEnd(hier, slash)) {
            authorityForm = false;
        }
    }
    if (authorityForm) {
        // The authority runs from after "//" up to the first '/' or the end: "//h:1/p" gives "h:1"
        // and path "/p".
        const std::string authority =
            hier.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!parseAuthority(authority, &_username, &_password, &_host, &_port)) {
            return false;
        }
        _hasAuthority = true;
        // With no slash the path is empty, not "/".
        _path = slash == std::string::npos ? std::string() : hier.substr(slash);
    } else {
        _hasAuthority = false;
        _path = hier;
    }
    _query = query;
    _fragment = fragment;
    _valid = true;

    // _authority is rebuilt from the parsed fields, so port 0 and an empty user disappear: "h:0"
    // gives "h", and "@h" gives "h".
    _authority.clear();
    if (!_username.empty() || !_password.empty()) {
        _authority += _username;
        if (!_password.empty()) {
            _authority += ":" + _password;
        }
        _authority += "@";
    }
    _authority += _host;
    if (_port != 0) {
        _authority += ":" + std::to_string(_port);
    }

    _pathEtc = _path;
    if (!_query.empty()) {
        _pathEtc += "?" + _query;
    }
    if (!_fragment.empty()) {
        _pathEtc += "#" + _fragment;
    }

    // A host starting with '[' always ends with ']' (parseHostPort ensures it), so "[::1]" gives
    // "::1" and "[]" gives an empty name.
    if (!_host.empty() && _host[0] == '[') {
        _hostName = _host.size() >= 2 ? _host.substr(1, _host.size() - 2) : std::string();
    } else {
        _hostName = _host;
    }
    return true;
}

// An empty query returns the empty list at once, and a filled cache is reused. A query that yields
// no pairs, such as "&&", leaves the cache empty and is split again on every call.
const Uri::QueryParams& Uri::getQueryParams() const {
    if (_query.empty() || !_queryParams.empty()) {
        return _queryParams;
    }
    size_t start = 0;
    for (;;) {
        const size_t end = _query.find('&', start);
        const std::string segment =
            _query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // "a=1&b&=2&c=3=4" gives (a,1) and (b,""); "=2" has an empty name and "c=3=4" has a second
        // '=', so both are left out.
        const size_t eq = segment.find('=');
        if (eq == std::string::npos) {
            if (!segment.empty()) {
                _queryParams.emplace_back(segment, std::string());
            }
        } else if (eq > 0 && segment.find('=', eq + 1) == std::string::npos) {
            _queryParams.emplace_back(segment.substr(0, eq), segment.substr(eq + 1));
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return _queryParams;
}

// Port 0 is left out, as in _authority. A text parsed without "://" has an empty scheme, so
// "host:8080/a" comes back as "://host:8080/a".
std::string Uri::toString() const {
    std::string text;
    if (_hasAuthority) {
        text = _scheme + "://";
        if (!_password.empty()) {
            text += _username + ":" + _password + "@";
        } else if (!_username.empty()) {
            text += _username + "@";
        }
        text += _host;
        if (_port != 0) {
            text += ":" + std::to_string(_port);
        }
    } else {
        text = _scheme + ":";
    }
    text += _path;
    if (!_query.empty()) {
        text += "?" + _query;
    }
    if (!_fragment.empty()) {
        text += "#" + _fragment;
    }
    return text;
}

// Assigning a default Uri also empties the query-parameter cache.
void Uri::clear() { *this = Uri(); }

// The parameter lists are compared last and only when every other field, the query included, is
// equal, so the state of either cache never changes the result.
bool Uri::operator==(const Uri& other) const {
    return _valid == other._valid && _secure == other._secure && _scheme == other._scheme &&
           _username == other._username && _password == other._password && _host == other._host &&
           _hostName == other._hostName && _hasAuthority == other._hasAuthority && _port == other._port &&
           _authority == other._authority && _pathEtc == other._pathEtc && _path == other._path &&
           _query == other._query && _fragment == other._fragment && getQueryParams() == other.getQueryParams();
}

}  // namespace network
}  // namespace tarvo2d
