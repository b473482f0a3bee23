// Readers of the header lines of an HTTP response, as libcurl delivers them
// (one line at a time, the "\n" already cut off).
//
// Both readers accept any bytes and never read outside the line.
//
// Needs: nothing. Threads: any (no shared state besides the constant table).
#pragma once

#include <string>

namespace tarvo2d {
namespace network {

// "HTTP/x[.y] code [reason]" (HTTP/2 and HTTP/3 included). Writes the code
// and the reason (a trailing CR and blanks trimmed; empty when none).
// False when the line is not a status line.
bool parseStatusLine(const std::string& line, int* code, std::string* reason);

// "name: value": the name lower-cased, the value without the blanks around
// it and without a trailing CR. False when the line has no ":" or an empty
// name.
bool parseHeaderField(const std::string& line, std::string* name, std::string* value);

// The reason text of a status code ("Not Found" for 404), or null.
const char* httpStatusText(int code);

}  // namespace network
}  // namespace tarvo2d
