// The machine's identifier and the user's per-machine application folder,
// as games use them to name the player's device. Any thread.
#pragma once

#include <string>

namespace tarvo2d {
namespace platform {

// The operating system's stable identifier of this installation as text
// (at most 63 bytes, surrounding white space removed); empty when it cannot
// be read.
std::string machineGuid();

// The user's local application-data folder without a trailing "/"; empty
// when it is not known.
std::string localApplicationDataFolder();

}  // namespace platform
}  // namespace tarvo2d
