// Operating-system facts and actions the game's device utilities use: random
// bytes, the host's address, the system's name, version and word size, and
// running a script file and waiting for it. One implementation per platform
// (platform/<os>/SystemInfo-<os>.cpp).
//
// Threads: any.
#pragma once

#include <cstddef>
#include <string>

namespace tarvo2d {
namespace system_info {

// Fills `size` bytes from the system's cryptographic random source. False
// when it cannot.
bool randomBytes(void* into, size_t size);

// The first IPv4 address of this host's name in dotted decimal; empty when
// the name cannot be read or resolves to no IPv4 address (then
// `r_hostNameError` is set to the error number when reading the name
// failed, else 0).
std::string hostIPv4Address(int* r_hostNameError);

struct SystemVersion {
    bool known = false;
    unsigned major = 0, minor = 0, build = 0;
};
// The running system's version (the kernel's release on Linux).
SystemVersion systemVersion();

// The system's short name ("linux", "windows").
const char* systemName();

// True when the machine's native architecture is 64-bit.
bool nativeArchitectureIs64Bit();

// Runs the script file at `scriptPath` with the system's command
// interpreter, the path as its one argument (never a command string), and
// waits for it to end. Its exit status, or -1 when it could not be started
// or did not end normally.
int runScriptAndWait(const std::string& scriptPath);

// The file name of the restart script for this platform ("restart.sh").
const char* restartScriptName();

}  // namespace system_info
}  // namespace tarvo2d
