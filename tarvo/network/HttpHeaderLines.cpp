/*
 * Reads the header lines libcurl hands back one at a time, turning a status line into a code and
 * reason and a field line into a lower-cased name and trimmed value, and maps a code to its reason
 * text by binary search over a constant table. Both readers share only the two character tests and
 * trimEnd, and on any rejected line they return false and leave their outputs untouched.
 */
#include "network/HttpHeaderLines.h"

#include <algorithm>
#include <iterator>

namespace tarvo2d {
namespace network {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Removes trailing CR and blanks.
void trimEnd(std::string* text) {
    // A trailing CR is removed here too, so a CRLF line end disappears; an all-blank string ends
    // up empty.
    while (!text->empty() && (text->back() == '\r' || isBlank(text->back()))) {
        text->pop_back();
    }
}

struct StatusText {
    int code;
    const char* text;
};

// Sorted by code.
constexpr StatusText kStatusTexts[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {444, "Connection Closed Without Response"},
    {451, "Unavailable For Legal Reasons"},
    {499, "Client Closed Request"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
    {599, "Network Connect Timeout Error"},
};
// Adding or removing a row means changing this count as well.
static_assert(std::size(kStatusTexts) == 63, "one row per status text");

}  // namespace

bool parseStatusLine(const std::string& line, int* code, std::string* reason) {
    // compare clamps to the line's length, so a line shorter than five bytes compares unequal and
    // is rejected without reading past it.
    if (line.compare(0, 5, "HTTP/") != 0) {
        return false;
    }
    size_t i = 5;
    const size_t n = line.size();
    if (i >= n || !isDigit(line[i])) {
        return false;
    }
    // The major version is one or more digits, so "HTTP/2 200" passes with no minor part.
    while (i < n && isDigit(line[i])) {
        ++i;
    }
    // A dot must be followed by at least one digit, so "HTTP/1. 200" fails.
    if (i < n && line[i] == '.') {
        ++i;
        if (i >= n || !isDigit(line[i])) {
            return false;
        }
        while (i < n && isDigit(line[i])) {
            ++i;
        }
    }
    if (i >= n || !isBlank(line[i])) {
        return false;
    }
    while (i < n && isBlank(line[i])) {
        ++i;
    }
    int value = 0;
    size_t digits = 0;
    while (i < n && isDigit(line[i])) {
        // A fourth digit fails at once, so value never exceeds 999 and cannot overflow.
        if (++digits > 3) {
            return false;
        }
        value = value * 10 + (line[i] - '0');
        ++i;
    }
    // Exactly three digits are required: "HTTP/1.1 20 OK" fails, and "404" gives 4*100 + 0*10 + 4.
    if (digits != 3) {
        return false;
    }
    std::string text;
    if (i < n) {
        // The code must end at a blank or CR: "HTTP/1.1 200OK" fails, while "HTTP/1.1 200\r" gives
        // the text "\r", which trims to an empty reason.
        if (!isBlank(line[i]) && line[i] != '\r') {
            return false;
        }
        while (i < n && isBlank(line[i])) {
            ++i;
        }
        text = line.substr(i);
        trimEnd(&text);
    }
    *code = value;
    *reason = std::move(text);
    return true;
}

bool parseHeaderField(const std::string& line, std::string* name, std::string* value) {
    const size_t colon = line.find(':');
    // A colon at index 0 means an empty name; a line with no colon, such as the "\r" that ends a
    // block, is rejected.
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    std::string key = line.substr(0, colon);
    // Only ASCII A-Z is lowered; blanks or other bytes inside the name are kept as they are.
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    // "Content-Type:  text/html\r" gives "content-type" and "text/html"; the value may come out
    // empty.
    size_t start = colon + 1;
    while (start < line.size() && isBlank(line[start])) {
        ++start;
    }
    std::string text = line.substr(start);
    trimEnd(&text);
    *name = std::move(key);
    *value = std::move(text);
    return true;
}

const char* httpStatusText(int code) {
    const auto* end = std::end(kStatusTexts);
    // This depends on the rows staying sorted by code: 404 lands on its own row, while 306 lands
    // on 307, so the equality test returns null.
    const auto* it = std::lower_bound(std::begin(kStatusTexts), end, code,
                                      [](const StatusText& row, int c) { return row.code < c; });
    return it != end && it->code == code ? it->text : nullptr;
}

}  // namespace network
}  // namespace tarvo2d
