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

// An identifier of this machine for one application: 32 lower-case hex
// digits of HMAC-SHA256 keyed with the machine identifier over
// `application`, so applications cannot link their ids and the machine
// identifier never leaves the machine. Empty when the machine identifier
// cannot be read.
std::string applicationMachineId(const std::string& application);

// The user's local application-data folder without a trailing "/"; empty
// when it is not known.
std::string localApplicationDataFolder();

}  // namespace platform
}  // namespace tarvo2d
