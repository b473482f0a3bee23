// Finding system font files by family name, for the canvas's text.
//
// One implementation per platform (platform/<os>/FontLookup-<os>.cpp): on
// Linux fontconfig answers, so "Arial", "sans-serif" and unknown families
// fall back to the system's default sans-serif face (DejaVu Sans on Debian);
// a Windows form would ask the system font table.
//
// Threads: any; the Linux form serialises its calls to fontconfig.
#pragma once

#include <string>

namespace tarvo2d {
namespace font_platform {

// The path of the font file that best matches `family` (bold or regular) and
// the index of the face inside it; an empty path when the system has no font
// at all.
struct FontFile {
    std::string path;
    int faceIndex = 0;
};
FontFile findFontFile(const std::string& family, bool bold);

}  // namespace font_platform
}  // namespace tarvo2d
