/*
 * Builds the text of a desktop entry that registers the executable as the handler of a URL scheme.
 * `text` validates the description, lowercases the scheme, escapes the string values and quotes
 * the Exec path through `quoteExecArgument`. `write` resolves the applications folder and passes
 * the description to `writeTo`.
 */
#include "platform/DesktopEntry.h"

#include <cctype>

namespace tarvo2d {

namespace {

bool hasControlCharacter(const std::string& text) {
    for (unsigned char c : text) {
        // Rejects bytes below space and DEL; a newline, for example, would start a new key line in
        // the entry.
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

bool isSchemeName(const std::string& scheme) {
    // The scheme must start with a letter: "1app" is refused, while "web+app" is accepted.
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) {
        return false;
    }
    for (unsigned char c : scheme) {
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// The entry format's escapes of a string value.
std::string escapeValue(const std::string& value) {
    std::string out;
    for (char c : value) {
        // Only the backslash needs escaping here, because `text` has already refused control
        // characters.
        if (c == '\\') {
            out += "\\\\";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string DesktopEntry::quoteExecArgument(const std::string& argument) {
    // Inside double quotes, '"', '`', '$' and '\' take a backslash; then the
    // value's own escapes double every backslash; '%' is a field code unless
    // doubled.
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    // The backslash doubling below also doubles the backslashes just added: a"b becomes "a\"b" and
    // then "a\\"b". A path 50% ends as "50%%".
    std::string out;
    for (char c : escapeValue(quoted)) {
        if (c == '%') {
            out += "%%";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string DesktopEntry::text(const Description& d) {
    if (!isSchemeName(d.scheme) || d.executablePath.empty() || hasControlCharacter(d.executablePath) ||
        hasControlCharacter(d.workingDirectory) || hasControlCharacter(d.name)) {
        return std::string();
    }
    std::string scheme;
    // The scheme is lowercased for the MimeType line only: "Web+App" becomes "web+app".
    for (char c : d.scheme) {
        scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    std::string out;
    out += "[Desktop Entry]\n";
    out += "Type=Application\n";
    out += "Name=" + escapeValue(d.name) + "\n";
    // The `%u` placeholder stands outside the quotes, so the URL arrives as its own argument after
    // the path.
    out += "Exec=" + quoteExecArgument(d.executablePath) + " %u\n";
    if (!d.workingDirectory.empty()) {
        out += "Path=" + escapeValue(d.workingDirectory) + "\n";
    }
    out += "Terminal=false\n";
    out += "NoDisplay=true\n";
    out += "MimeType=x-scheme-handler/" + scheme + ";\n";
    return out;
}

std::string DesktopEntry::fileName(const std::string& scheme) {
    return "tarvo-" + scheme + "-handler.desktop";
}

bool DesktopEntry::write(const Description& description) {
    const std::string folder = applicationsFolder();
    // With neither variable set, nothing is written and the result is false.
    if (folder.empty()) {
        return false;
    }
    return writeTo(folder, description);
}

}  // namespace tarvo2d
