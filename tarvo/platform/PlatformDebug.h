// The debugger output is declared in base (base/DebuggerOutput.h); this name
// stays for code that includes it from here.
#pragma once

#include "base/DebuggerOutput.h"
