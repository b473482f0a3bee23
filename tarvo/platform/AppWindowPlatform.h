// Operating-system forms used by the window (one implementation per
// platform, in platform/<os>/AppWindow-<os>.cpp). Main thread only.
#pragma once

namespace tarvo2d {
namespace appwindow_platform {

// The address of a GL entry point of the current context, null when the
// driver has none.
void* getGLProcAddress(const char* name);

// Sanitizer builds: keeps the GL driver's libraries loaded to the end of the
// process, so leak reports can name them. Nothing otherwise. Call once a
// context is current.
void keepGLDriverLoaded();

}  // namespace appwindow_platform
}  // namespace tarvo2d
