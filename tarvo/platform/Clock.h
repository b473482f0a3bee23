// The monotonic counter lives in base (base/Clock.h); this name stays for
// code that includes it from here.
#pragma once

#include "base/Clock.h"
