#include "scripting/js-bindings/jswrapper/RefCounter.h"

// RefCounter is header-only; this unit keeps the header compiled on its own.
