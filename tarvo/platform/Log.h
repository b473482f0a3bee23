// The engine log lives in base (base/Log.h); this name stays for code that
// includes it from here.
#pragma once

#include "base/Log.h"
