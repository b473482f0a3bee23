// URI parser: splits a URI text into scheme, user, password, host, port,
// path, query and fragment.
//
// `tarvo2d::network::Uri` is a plain value. `Uri::parse` never throws and
// never logs; a text that does not parse gives a cleared Uri (isValid false).
// A text without "://" is read as if it had one ("host:8080/a" gives host
// "host", port 8080, an empty scheme). Ports above 65535 fail the parse.
// The text is read by a small scanner (no regular-expression engine), so
// texts of any length from scripts or peers are safe.
//
// Needs: nothing. Threads: `parse` may run on any thread; each value belongs
// to its caller.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvo2d {
namespace network {

class Uri {
public:
    using QueryParams = std::vector<std::pair<std::string, std::string>>;

    Uri() = default;

    // The parsed text, or a cleared Uri when it does not parse.
    static Uri parse(const std::string& text);

    bool isValid() const { return _valid; }
    // True for the schemes "https" and "wss".
    bool isSecure() const { return _secure; }
    // Lower-case; empty when the text had no "://".
    const std::string& getScheme() const { return _scheme; }
    const std::string& getUserName() const { return _username; }
    const std::string& getPassword() const { return _password; }
    // An IPv6 literal keeps its brackets here ...
    const std::string& getHost() const { return _host; }
    // ... and loses them here.
    const std::string& getHostName() const { return _hostName; }
    bool hasAuthority() const { return _hasAuthority; }
    // 0 when the text names none.
    uint16_t getPort() const { return _port; }
    // [user[:password]@]host[:port], rebuilt from the fields.
    const std::string& getAuthority() const { return _authority; }
    // Path, then "?query", then "#fragment" (each only when not empty).
    const std::string& getPathEtc() const { return _pathEtc; }
    const std::string& getPath() const { return _path; }
    const std::string& getQuery() const { return _query; }
    const std::string& getFragment() const { return _fragment; }

    // The (name, value) pairs of the query, split at "&" and the first "=";
    // segments with an empty name or a second "=" are left out. No
    // percent-decoding. Computed on first use and kept.
    const QueryParams& getQueryParams() const;

    // The URI text rebuilt from the fields.
    std::string toString() const;

    // Empties every field.
    void clear();

    bool operator==(const Uri& other) const;
    bool operator!=(const Uri& other) const { return !(*this == other); }

private:
    bool doParse(const std::string& text);

    bool _valid = false;
    bool _secure = false;
    std::string _scheme;
    std::string _username;
    std::string _password;
    std::string _host;
    std::string _hostName;
    bool _hasAuthority = false;
    uint16_t _port = 0;
    std::string _authority;
    std::string _pathEtc;
    std::string _path;
    std::string _query;
    std::string _fragment;
    mutable QueryParams _queryParams;
};

}  // namespace network
}  // namespace tarvo2d
