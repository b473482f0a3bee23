// Finding system font files by family name, for the canvas's text.
//
// One implementation per platform (platform/<os>/FontLookup-<os>.cpp): on
// Linux fontconfig answers, so "Arial", "sans-serif" and unknown families
// fall back to the system's default sans-serif face (DejaVu Sans on Debian);
// a Windows form would ask the system font table.
//
// Threads: any; the Linux form serialises its calls to fontconfig. A
// `FallbackFonts` list is immutable once made and may be read from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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

// The installed scalable faces to draw a family with when its own face lacks
// a character, best first: the system's sorted list for the family, the
// weight and the user's language, keeping only faces that add characters
// the better ones lack. Each entry knows which characters it covers, so a
// character's face is chosen without opening any file.
class FallbackFonts {
public:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    FallbackFonts() = default;
    ~FallbackFonts();
    FallbackFonts(const FallbackFonts&) = delete;
    FallbackFonts& operator=(const FallbackFonts&) = delete;

    size_t size() const { return _files.size(); }
    const FontFile& file(size_t index) const { return _files[index]; }
    // The first entry from `from` on that covers `c`; kNone when none does.
    size_t find(char32_t c, size_t from = 0) const;

    // Platform side: appends an entry; `coverage` is the platform's
    // character set, owned by the list from now on.
    void add(FontFile file, void* coverage);

private:
    std::vector<FontFile> _files;
    std::vector<void*> _coverage;
};

// The fallback list for `family` (bold or regular); an empty list when the
// system has no font. Never null.
std::shared_ptr<const FallbackFonts> findFallbackFonts(const std::string& family, bool bold);

}  // namespace font_platform
}  // namespace tarvo2d
