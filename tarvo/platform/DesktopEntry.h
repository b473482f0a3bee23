// The game's custom URL scheme on the desktop.
//
// At every start the game writes a desktop entry for its URL scheme
// ("x-scheme-handler/<scheme>") into the user's applications folder
// ($XDG_DATA_HOME/applications, default ~/.local/share/applications). Its
// Exec line starts the executable directly with the URL as one argument
// (%u); no shell is involved. Writing is silent: a failure changes nothing
// and is not reported.
//
// Threads: any (the program entry calls it on the main thread).
#pragma once

#include <string>

namespace tarvo2d {

class DesktopEntry {
public:
    struct Description {
        std::string scheme;          // e.g. "zavikwebview"
        std::string name;            // the entry's display name
        std::string executablePath;  // absolute path of the executable
        std::string workingDirectory;
    };

    // The entry's text; empty when a path holds characters that an entry
    // cannot carry (control characters) or the scheme is not a plain scheme
    // name (letters, digits, '+', '-', '.', starting with a letter).
    static std::string text(const Description& description);

    // The executable path quoted as one Exec argument, with the entry
    // format's escapes applied ("%" doubled, quote rules, then string
    // escapes).
    static std::string quoteExecArgument(const std::string& argument);

    // "$XDG_DATA_HOME/applications" or "$HOME/.local/share/applications";
    // empty when neither variable is set.
    static std::string applicationsFolder();

    // The file name of the entry of `scheme`.
    static std::string fileName(const std::string& scheme);

    // Writes the entry into the applications folder (creating the folder),
    // replacing the previous file atomically. Silent; true when written.
    static bool write(const Description& description);
    // Writes into `folder` instead (tests).
    static bool writeTo(const std::string& folder, const Description& description);
};

}  // namespace tarvo2d
