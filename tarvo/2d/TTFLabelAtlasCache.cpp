/*
 * Hands out shared glyph atlases. `load` clamps the requested size, resolves the font to a full
 * path and builds a key from the size, the distance-field flag and that path. If an atlas under
 * that key is still alive it is returned; otherwise a new `TTFLabelAtlas` is initialised and
 * stored only as a weak reference. `purge` removes entries whose atlas has already been freed.
 */
#include "2d/TTFLabelAtlasCache.h"

#include "2d/LabelLayoutInfo.h"
#include "platform/FileUtils.h"

#include <algorithm>
#include <cstdio>

namespace tarvo2d {

TTFLabelAtlas::TTFLabelAtlas(const std::string& fontPath, float fontSize,
                             const LabelLayoutInfo* info, bool distanceField)
    : _fontPath(fontPath), _fontSize(fontSize), _info(info), _distanceField(distanceField) {}

bool TTFLabelAtlas::init() {
    auto ttf = std::make_shared<FontFreeType>(_fontPath, _fontSize, _info);
    if (!ttf->loadFont()) return false;
    _ttf = std::move(ttf);
    // The face can report a size that differs from the one requested, so the stored size is taken
    // from the loaded face and not from the request.
    _fontSize = _ttf->getFontSize();
    _atlas = std::make_shared<FontAtlas>(GlyphPixelMode::A8, kFrameSize, kFrameSize, _distanceField);
    _atlas->init();
    return true;
}

TTFLabelAtlasCache* TTFLabelAtlasCache::getInstance() {
    static TTFLabelAtlasCache* instance = new TTFLabelAtlasCache();
    return instance;
}

float TTFLabelAtlasCache::atlasFontSize(float fontSize, bool distanceField) {
    const float cap = distanceField ? kMaxDistanceFieldFontSize : FontFreeType::kMaxFontSize;
    // A negated comparison, so that NaN and sizes below 1 both come out as 1. For example, a
    // distance-field request of 200 is capped to 160, and a plain request of 0.5 becomes 1.
    if (!(fontSize >= 1.0f)) return 1.0f;
    return std::min(fontSize, cap);
}

std::string TTFLabelAtlasCache::makeKey(const std::string& fullPath, float atlasFontSize,
                                        bool distanceField) {
    // The size is truncated to an int in the key, so requests of 20.0 and 20.9 share one key
    // (`s:20/...`). Font paths long enough to exceed 512 bytes are cut off by snprintf.
    char key[512];
    snprintf(key, sizeof key, "s:%d/sdf:%d/p:%s", static_cast<int>(atlasFontSize),
             distanceField ? 1 : 0, fullPath.c_str());
    return key;
}

std::shared_ptr<TTFLabelAtlas> TTFLabelAtlasCache::load(const std::string& fontPath,
                                                        float fontSize,
                                                        const LabelLayoutInfo* info) {
    // An outline or bold label switches to a distance-field atlas, and those use the lower size
    // cap.
    const bool distanceField = info != nullptr && (info->outlineSize > 0.0f || info->bold != 0);
    const float size = atlasFontSize(fontSize, distanceField);
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(fontPath);
    const std::string key = makeKey(fullPath, size, distanceField);
    auto found = _atlases.find(key);
    if (found != _atlases.end()) {
        // An entry whose atlas has expired is not removed here; the assignment below overwrites
        // it.
        if (std::shared_ptr<TTFLabelAtlas> live = found->second.lock()) return live;
    }
    auto atlas = std::make_shared<TTFLabelAtlas>(fontPath, size, info, distanceField);
    if (!atlas->init()) return nullptr;
    // On the failure path above, nothing is stored for this key.
    _atlases[key] = atlas;
    return atlas;
}

void TTFLabelAtlasCache::purge(bool all) {
    for (auto it = _atlases.begin(); it != _atlases.end();) {
        if (all || it->second.expired()) {
            it = _atlases.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tarvo2d
