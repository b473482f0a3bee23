// Shared glyph atlases of TrueType labels.
//
// A `TTFLabelAtlas` binds one FreeType face and one 1024 x 1024 A8 atlas for
// a key of (integer font size, distance-field flag, full font path); every
// label of that key shares it. `TTFLabelAtlasCache` hands them out and holds
// them weakly: an atlas lives while some label layout holds it.
//
// Distance-field atlases (outline or bold) are built at no more than
// kMaxDistanceFieldFontSize and plain ones at no more than
// FontFreeType::kMaxFontSize; a label asking for more draws the atlas scaled
// (its layout scale is font size / atlas font size).
//
// Needs: FileUtils (full paths), FontFreeType, FontAtlas. Threads: main only.
#pragma once

#include "2d/FontAtlas.h"
#include "2d/FontFreeType.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace tarvo2d {

struct LabelLayoutInfo;

class TTFLabelAtlas {
public:
    static constexpr int32_t kFrameSize = 1024;

    // `info` is borrowed (may be null) and must outlive the atlas's use.
    TTFLabelAtlas(const std::string& fontPath, float fontSize, const LabelLayoutInfo* info,
                  bool distanceField);
    // Loads the face and makes the atlas; false when the font cannot load.
    bool init();

    float getFontSize() const { return _fontSize; }
    const std::string& getFontPath() const { return _fontPath; }
    FontAtlas* getFontAtlas() const { return _atlas.get(); }
    FontFreeType* getTTF() const { return _ttf.get(); }

private:
    std::string _fontPath;
    float _fontSize;
    const LabelLayoutInfo* _info;
    bool _distanceField;
    std::shared_ptr<FontAtlas> _atlas;
    std::shared_ptr<FontFreeType> _ttf;
};

class TTFLabelAtlasCache {
public:
    static constexpr float kMaxDistanceFieldFontSize = 160.0f;

    static TTFLabelAtlasCache* getInstance();

    // The shared atlas for (fontPath, fontSize, distance-field flag of
    // `info`: outline > 0 or bold); null when the font cannot be loaded
    // (nothing is cached then).
    std::shared_ptr<TTFLabelAtlas> load(const std::string& fontPath, float fontSize,
                                        const LabelLayoutInfo* info);
    // The key `load` uses.
    static std::string makeKey(const std::string& fullPath, float atlasFontSize,
                               bool distanceField);
    // The size an atlas is built at for a requested size.
    static float atlasFontSize(float fontSize, bool distanceField);
    // Drops expired entries (and everything, with `all`).
    void purge(bool all = false);
    size_t size() const { return _atlases.size(); }

private:
    std::unordered_map<std::string, std::weak_ptr<TTFLabelAtlas>> _atlases;
};

}  // namespace tarvo2d
