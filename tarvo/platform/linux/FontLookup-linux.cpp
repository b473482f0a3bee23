// Linux form of the font lookup: fontconfig's best match for a family, and
// its sorted list (trimmed to faces that add coverage) for fallback.
#include "platform/FontLookup.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

namespace tarvo2d {
namespace font_platform {

namespace {

std::mutex& fontconfigMutex() {
    static std::mutex mutex;
    return mutex;
}

// A pattern asking for `family` (then sans-serif) at the weight, with the
// configuration's and the defaults' substitutions (the user's language among
// them). Null when fontconfig fails.
FcPattern* requestPattern(const std::string& family, bool bold) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return nullptr;
    // Family names are passed as values, never parsed as fontconfig patterns.
    const std::string name = family.empty() ? std::string("sans-serif") : family;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    if (name != "sans-serif") {
        // The default face stands behind any family the system lacks.
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

bool fileOf(FcPattern* font, FontFile* out) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) return false;
    out->path = reinterpret_cast<const char*>(file);
    int index = 0;
    out->faceIndex = FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
    return true;
}

}  // namespace

FontFile findFontFile(const std::string& family, bool bold) {
    std::lock_guard<std::mutex> lock(fontconfigMutex());
    FontFile result;
    if (!FcInit()) return result;
    FcPattern* pattern = requestPattern(family, bold);
    if (pattern == nullptr) return result;
    FcResult matchResult = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &matchResult);
    if (match != nullptr) {
        fileOf(match, &result);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return result;
}

FallbackFonts::~FallbackFonts() {
    for (void* coverage : _coverage) FcCharSetDestroy(static_cast<FcCharSet*>(coverage));
}

void FallbackFonts::add(FontFile file, void* coverage) {
    _files.push_back(std::move(file));
    _coverage.push_back(coverage);
}

size_t FallbackFonts::find(char32_t c, size_t from) const {
    for (size_t i = from; i < _coverage.size(); ++i) {
        if (FcCharSetHasChar(static_cast<const FcCharSet*>(_coverage[i]), static_cast<FcChar32>(c))) return i;
    }
    return kNone;
}

std::shared_ptr<const FallbackFonts> findFallbackFonts(const std::string& family, bool bold) {
    auto list = std::make_shared<FallbackFonts>();
    std::lock_guard<std::mutex> lock(fontconfigMutex());
    if (!FcInit()) return list;
    FcPattern* pattern = requestPattern(family, bold);
    if (pattern == nullptr) return list;
    FcResult result = FcResultNoMatch;
    // Trimmed: a face whose characters the better ones already cover is left out.
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    if (sorted != nullptr) {
        for (int i = 0; i < sorted->nfont; ++i) {
            FcPattern* font = sorted->fonts[i];
            FcBool scalable = FcFalse;
            FcCharSet* coverage = nullptr;
            FontFile file;
            if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &coverage) != FcResultMatch || coverage == nullptr) continue;
            if (!fileOf(font, &file)) continue;
            FcCharSet* copy = FcCharSetCopy(coverage);
            if (copy == nullptr) continue;
            list->add(std::move(file), copy);
        }
        FcFontSetDestroy(sorted);
    }
    FcPatternDestroy(pattern);
    return list;
}

}  // namespace font_platform
}  // namespace tarvo2d
