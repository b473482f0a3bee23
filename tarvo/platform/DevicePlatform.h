// Operating-system forms used by the device services (one implementation per
// platform, in platform/<os>/Device-<os>.cpp). Main thread only.
#pragma once

namespace tarvo2d {
namespace device_platform {

// The primary screen's width in pixels and millimetres. False when no screen
// can be asked (no window system yet); a millimetre width of 0 means unknown.
bool getScreenWidth(int* pixels, int* millimetres);

}  // namespace device_platform
}  // namespace tarvo2d
