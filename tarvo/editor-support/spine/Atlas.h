// spine::Atlas: reads texture-atlas text (pages and their named regions).
// Page textures are loaded and released through a TextureLoader supplied by
// the caller. Needs: the runtime foundation. Thread: main thread only.
#pragma once

#include "editor-support/spine/HasRendererObject.h"
#include "editor-support/spine/NameIndex.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

namespace spine {

enum Format {
    Format_Alpha = 1,
    Format_Intensity,
    Format_LuminanceAlpha,
    Format_RGB565,
    Format_RGBA4444,
    Format_RGB888,
    Format_RGBA8888
};

enum TextureFilter {
    TextureFilter_Unknown = 0,
    TextureFilter_Nearest,
    TextureFilter_Linear,
    TextureFilter_MipMap,
    TextureFilter_MipMapNearestNearest,
    TextureFilter_MipMapLinearNearest,
    TextureFilter_MipMapNearestLinear,
    TextureFilter_MipMapLinearLinear
};

enum TextureWrap { TextureWrap_MirroredRepeat = 0, TextureWrap_ClampToEdge = 1, TextureWrap_Repeat = 2 };

class AtlasPage : public SpineObject, public HasRendererObject {
public:
    explicit AtlasPage(const String& inName)
        : name(inName), format(0), minFilter(0), magFilter(0), uWrap(TextureWrap_ClampToEdge),
          vWrap(TextureWrap_ClampToEdge), width(0), height(0) {}
    String name;
    String texturePath;
    int format;
    int minFilter;
    int magFilter;
    int uWrap;
    int vWrap;
    int width, height;
};

class AtlasRegion : public SpineObject {
public:
    AtlasPage* page = nullptr;
    String name;
    int x = 0, y = 0, width = 0, height = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    float offsetX = 0, offsetY = 0;
    int originalWidth = 0, originalHeight = 0;
    int index = 0;
    bool rotate = false;
    int degrees = 0;
    Vector<int> splits;
    Vector<int> pads;
};

class TextureLoader : public SpineObject {
public:
    ~TextureLoader() override;
    /// Loads the page's texture and stores it with page.setRendererObject (may also set width and height).
    virtual void loadPageTexture(AtlasPage& page, const String& path) = 0;
    virtual void releasePageTexture(void* texture) = 0;
};

class Atlas : public SpineObject {
public:
    /// Reads the atlas file at path through the extension; an unreadable file gives an empty atlas.
    /// textureLoader is borrowed and must outlive the atlas.
    Atlas(const String& path, TextureLoader* textureLoader, bool createTexture = true);
    /// Parses length bytes of atlas text (need not be terminated) with the given directory.
    Atlas(const char* data, int length, const char* dir, TextureLoader* textureLoader, bool createTexture = true);
    ~Atlas() override;

    /// The first region in file order with that name, or null (through a name index that follows the
    /// region list). The region is owned by the atlas.
    AtlasRegion* findRegion(const String& name);
    Vector<AtlasPage*>& getPages() { return _pages; }
    Vector<AtlasRegion*>& getRegions() { return _regions; }

    void parseAtlasText(const char* data, int length, const char* dir, bool createTexture);

private:
    Vector<AtlasPage*> _pages;
    Vector<AtlasRegion*> _regions;
    TextureLoader* _textureLoader;

    struct RegionName {
        const String& operator()(AtlasRegion& region) const { return region.name; }
    };
    NameIndex<AtlasRegion, RegionName> _regionIndex;
};

}  // namespace spine
