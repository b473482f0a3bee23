// The game's application delegate.
//
// `AppDelegate` is the game's `tarvo2d::Application`: a 1920 by 1080 window
// titled "Tarvo Game" whose launch step (before the first frame and after
// every script restart) keeps a single running instance, prepares and starts
// the script engine, runs "jsb-adapter/jsb-builtin.js" and "main.js" and
// hands a launch URL from the command line to the scripts. The application's
// life cycle is wired to the script engine, the renderer and audio
// (tarvo2d::ScriptAppLifecycle): minimise and restore reach the scripts as
// pause and resume.
//
// Needs: the application object, the script engine, the module registration.
// Threads: the main thread only.
#pragma once

#include "platform/Application.h"

#include <string>

class AppDelegate : public tarvo2d::Application {
public:
    AppDelegate(int width, int height);
    ~AppDelegate() override;

    // The launch step; always true.
    bool onLaunch() override;

    // Name of the single-instance lock.
    static constexpr const char* kSingleInstanceName = "Zavik2_PC_CN_SingleInstance_Mutex";
    // The game's URL scheme and its display name.
    static constexpr const char* kUrlScheme = "zavikwebview";
    static constexpr const char* kUrlSchemeName = "URL:ZavikWebView Protocol";
};

// Writes the desktop entry of the game's URL scheme for the executable at
// `executablePath` (silent; failures change nothing).
void registerUrlProtocol(const std::string& executablePath);

// The folder of an executable path: up to (not including) its last '/';
// "." when there is none, "/" for a file in the root folder.
std::string executableDirectory(const std::string& executablePath);
