// `jsb.loadFont(family, source)`: registers the font file named in a CSS
// style source ("url('fonts/Title.ttf')", single quotes, blanks around the
// name ignored; the first such part counts) under a family name for the
// canvas. A family keeps the first file it was given. Answers the family, or
// null (with "Font (%s) doesn't exist!") when the file cannot be found.
//
// Needs: FileUtils (full paths), the canvas's family map.
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <string>

bool registerLoadFont(se::Object* global);

// The file name inside the first url('...') of `source`, blanks trimmed;
// empty when there is none. A plain scanner (no regular expressions on
// script text).
std::string fontUrlFileName(const std::string& source);
