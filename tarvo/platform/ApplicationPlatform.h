// Operating-system forms used by the application object and the program
// entry (one implementation per platform, in
// platform/<os>/Application-<os>.cpp).
//
// Threads: any.
#pragma once

#include <string>
#include <vector>

namespace tarvo2d {
namespace application_platform {

// The user's locale name for messages: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG; empty when none is set.
std::string localeName();

// Starts the desktop's URL opener with `url` as its one argument (no shell).
// The caller has checked the scheme. True when the opener was started.
bool openWithDesktop(const std::string& url);

// The running executable's full path; empty when it cannot be read.
std::string executablePath();

// The process's command-line arguments, program path first; empty when they
// cannot be read.
std::vector<std::string> commandLineArguments();

// Changes the working directory; false on failure.
bool setWorkingDirectory(const std::string& directory);

// Makes a termination request (SIGTERM, SIGINT) set a flag instead of ending
// the process at once, so the frame loop can end in order. Main thread.
void installTerminationHandler();
// True once a termination request arrived. Any thread.
bool terminationRequested();

}  // namespace application_platform
}  // namespace tarvo2d
