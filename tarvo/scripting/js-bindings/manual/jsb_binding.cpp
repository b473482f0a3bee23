#include "scripting/js-bindings/manual/jsb_binding.h"

namespace se {
namespace bind {

void reportInvalidNative(const Site& site) {
    logError("E/jswrapper (%d): jsb: ERROR: File %s: Line: %d, Function: %s\n", site.line, site.file, site.line,
             site.name);
    logError("E/jswrapper (%d): %s : Invalid Native Object", site.line, site.name);
}

void reportBadArguments(const Site& site) {
    logError("E/jswrapper (%d): jsb: ERROR: File %s: Line: %d, Function: %s\n", site.line, site.file, site.line,
             site.name);
    logError("E/jswrapper (%d): %s : Error processing arguments", site.line, site.name);
}

void reportArgumentCount(const Site& site, size_t got, size_t expected) {
    logError("E/jswrapper (%d): [ERROR] (%s, %d): wrong number of arguments: %d, was expecting %d\n", site.line,
             site.file, site.line, static_cast<int>(got), static_cast<int>(expected));
}

}  // namespace bind
}  // namespace se
