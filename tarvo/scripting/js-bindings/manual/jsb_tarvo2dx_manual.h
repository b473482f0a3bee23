// What the engine classes' table rows leave out, written by hand:
// `jsb.PlistParser.getInstance` and `parse` (a property list as a script
// object), `FileUtils.prototype.listFilesRecursively`, the canvas context's
// state as accessor properties with its buffer callback and premultiply
// switch, `LabelRenderer.prototype.init` with the description of the two
// label records (`jsb.LabelRenderer._cfgFields` / `_layoutFields`),
// `jsb.Device.getDeviceMotionValue`, `jsb.onError` and `sys.localStorage`
// (the local store at "<writable path>/jsb.sqlite", opened at every engine
// start and closed before every clean-up; keys and values go whole, and a
// `setItem` the store refuses, a key or value with a lone surrogate, throws
// an Error and keeps the old item: base/LocalStorage.h).
//
// Property lists become JSON with every string and key escaped (line breaks
// and tabs as escapes, so the text arrives whole); "date" and
// "data" values become strings; a number element whose text is no JSON
// number makes the whole parse give null (so do "inf" and "nan": JSON has no
// such numbers). A real's text goes to JSON as it is, so it parses to the
// double the writer wrote.
//
// Needs: registerEngineClasses (the classes it extends), FileUtils, the local
// store, the SAX parser. Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <string>

bool registerEngineManualBindings(se::Object* global);

// The JSON text `parse` builds for a property list (empty when the list has
// a value that cannot be written as JSON). For tests and tools.
std::string plistToJsonText(const std::string& xml);
