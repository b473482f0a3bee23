/*
 * Turns atlas text into pages and their regions. A Reader walks the bytes one line at a time. A
 * blank line closes the current page, the next non-blank line names a new page, and the lines
 * after it give the page's size, format, filters and repeat. Every other line names a region, and
 * a fixed run of value and tuple lines after it fills the region's placement, UVs, optional splits
 * and pads, original size, offset and index. Page textures go through the borrowed TextureLoader
 * only for names that pass isSafeRelativeName, and the destructor hands each page's renderer
 * object back to that loader before deleting the owned pages and regions.
 */
#include "editor-support/spine/Atlas.h"

#include <cstring>

namespace spine {

namespace {

// Indexed by Format value. Index 0 is what lookup returns when no name matches.
const char* const kFormatNames[] = {"", "Alpha", "Intensity", "LuminanceAlpha", "RGB565", "RGBA4444", "RGB888", "RGBA8888"};
// In TextureFilter order, so index 0 lines up with TextureFilter_Unknown.
const char* const kFilterNames[] = {"",
                                    "Nearest",
                                    "Linear",
                                    "MipMap",
                                    "MipMapNearestNearest",
                                    "MipMapLinearNearest",
                                    "MipMapNearestLinear",
                                    "MipMapLinearLinear"};

// The six characters isspace accepts in the C locale.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A non-owning view [begin, end) into the atlas text. It is never terminated, so every comparison
// goes by size.
struct Str {
    const char* begin = nullptr;
    const char* end = nullptr;
    size_t size() const { return (size_t)(end - begin); }
    bool empty() const { return begin == end; }
};

// Strips any blank from the front but only '\r' from the back, so a CRLF line loses its '\r' while
// trailing spaces stay in the value: " Linear\r" becomes "Linear".
Str trim(Str s) {
    while (s.begin < s.end && isBlank(*s.begin)) ++s.begin;
    while (s.end > s.begin && s.end[-1] == '\r') --s.end;
    return s;
}

// A value matches a keyword when the keyword begins with the value's characters.
bool matches(const Str& value, const char* keyword) {
    // Example: "Lin" matches "Linear" but "Linearx" does not.
    size_t n = value.size();
    if (strlen(keyword) < n) return false;
    return memcmp(keyword, value.begin, n) == 0;
}

// Reads an optional sign, then digits up to the first non-digit. Accumulation stops once INT_MAX
// is reached and the result is clamped to it, so "99999999999" gives 2147483647, "-5px" gives -5,
// and text without digits gives 0.
int toInt(const Str& s) {
    const char* p = s.begin;
    bool negative = false;
    if (p < s.end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    while (p < s.end && *p >= '0' && *p <= '9') {
        if (value < 0x7fffffffLL) value = value * 10 + (*p - '0');
        ++p;
    }
    if (value > 0x7fffffffLL) value = 0x7fffffffLL;
    return (int)(negative ? -value : value);
}

// Returns the highest index whose name begins with the value, because the scan runs from the end.
// "Linear" gives 2, and a value matching no name gives 0.
int lookup(const char* const* names, int count, const Str& value) {
    for (int i = count - 1; i >= 0; --i)
        if (matches(value, names[i])) return i;
    return 0;
}

// A cursor over [begin, end) that never reads past end, so the text needs no terminator.
class Reader {
public:
    Reader(const char* begin, const char* end) : _p(begin), _end(end) {}

    // Reads the next line; false at the end of the text (the line is then empty).
    bool readLine(Str& line) {
        // At the end it yields an empty view, so callers that ignore the result read empty fields
        // and toInt gives 0.
        if (_p >= _end) {
            line = Str{_end, _end};
            return false;
        }
        const char* start = _p;
        while (_p < _end && *_p != '\n') ++_p;
        line = trim(Str{start, _p});
        // Steps over the '\n' so the next call starts on the following line. The last line may
        // lack one.
        if (_p < _end) ++_p;
        return true;
    }

    // A value line: the text after the first ':' with leading blanks removed; empty when there is no ':'.
    Str readValue() {
        Str line;
        readLine(line);
        // memchr is bounded by the view's size because the line is not terminated.
        const char* colon = static_cast<const char*>(memchr(line.begin, ':', line.size()));
        if (!colon) return Str{line.end, line.end};
        return trim(Str{colon + 1, line.end});
    }

    // A tuple line: up to four comma-separated elements after the first ':'; returns the count.
    int readTuple(Str tuple[4]) {
        // All four slots are reset so elements past the returned count read as empty.
        for (int i = 0; i < 4; ++i) tuple[i] = Str{_end, _end};
        Str line;
        readLine(line);
        const char* colon = static_cast<const char*>(memchr(line.begin, ':', line.size()));
        if (!colon) return 0;
        const char* p = colon + 1;
        int count = 0;
        // At most three commas split the line, so any further commas stay inside the fourth
        // element. "size: 2, 3" gives "2" and "3" with count 2.
        for (; count < 3; ++count) {
            const char* comma = static_cast<const char*>(memchr(p, ',', (size_t)(line.end - p)));
            if (!comma) break;
            tuple[count] = trim(Str{p, comma});
            p = comma + 1;
        }
        // A line with a ':' but no comma still gives one element, so the result is 0 only when the
        // ':' is missing.
        tuple[count] = trim(Str{p, line.end});
        return count + 1;
    }

private:
    const char* _p;
    const char* _end;
};

// Page names come from outside data: a texture must stay inside the atlas's folder.
bool isSafeRelativeName(const char* name, size_t n) {
    // Rejects an empty name, a leading slash or backslash, a second character of ':' (a drive
    // letter), and any segment that is exactly "..". For example, "a/../b" fails while "..a/b"
    // passes.
    if (n == 0) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (n >= 2 && name[1] == ':') return false;
    size_t start = 0;
    // Going up to i == n treats the end of the name as a separator, so a trailing ".." segment is
    // checked too.
    for (size_t i = 0; i <= n; ++i) {
        if (i == n || name[i] == '/' || name[i] == '\\') {
            if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
            start = i + 1;
        }
    }
    return true;
}

// Copies the view into a fresh buffer from SpineExtension and adds the terminator the view lacks.
String makeString(const Str& s) {
    size_t n = s.size();
    char* chars = SpineExtension::alloc<char>(n + 1, __FILE__, __LINE__);
    if (n) memcpy(chars, s.begin, n);
    chars[n] = '\0';
    return String(chars, true);
}

}  // namespace

TextureLoader::~TextureLoader() = default;

// The directory ends at whichever of '/' or '\\' comes last. "/a.atlas" gives "/", "res/x.atlas"
// gives "res", and "x.atlas" gives "".
Atlas::Atlas(const String& path, TextureLoader* textureLoader, bool createTexture) : _textureLoader(textureLoader) {
    const char* text = path.buffer() ? path.buffer() : "";
    const char* lastForward = strrchr(text, '/');
    const char* lastBackward = strrchr(text, '\\');
    const char* lastSlash = lastForward > lastBackward ? lastForward : lastBackward;
    String dir;
    if (lastSlash == text) {
        dir = "/";
    } else if (lastSlash) {
        Str d{text, lastSlash};
        dir = makeString(d);
    } else {
        dir = "";
    }
    int length = 0;
    // An unreadable file leaves data null and the atlas empty.
    char* data = SpineExtension::getInstance()->readWholeFile(path, &length);
    if (data) {
        parseAtlasText(data, length, dir.buffer() ? dir.buffer() : "", createTexture);
        // The text can be freed once parsing is done, because page and region names are copied out
        // by makeString.
        SpineExtension::free(data, __FILE__, __LINE__);
    }
}

Atlas::Atlas(const char* data, int length, const char* dir, TextureLoader* textureLoader, bool createTexture)
    : _textureLoader(textureLoader) {
    parseAtlasText(data, length, dir, createTexture);
}

// Textures are released only when a loader was given, and before the pages holding their renderer
// objects are deleted.
Atlas::~Atlas() {
    if (_textureLoader) {
        for (size_t i = 0; i < _pages.size(); ++i) _textureLoader->releasePageTexture(_pages[i]->getRendererObject());
    }
    deleteOwned(_pages);
    deleteOwned(_regions);
}

AtlasRegion* Atlas::findRegion(const String& name) {
    // The index reports a missing name with a negative position.
    int i = _regionIndex.find(_regions, name);
    return i < 0 ? nullptr : _regions[(size_t)i];
}

void Atlas::parseAtlasText(const char* data, int length, const char* dir, bool createTexture) {
    // Null data or a non-positive length leaves the atlas unchanged.
    if (!data || length <= 0) return;
    if (!dir) dir = "";
    size_t dirLength = strlen(dir);
    // A '/' joins the directory and the page name unless the directory is empty or already ends in
    // a separator. "res" plus "a.png" gives "res/a.png", and "" plus "a.png" gives "a.png".
    bool needsSlash = dirLength > 0 && dir[dirLength - 1] != '/' && dir[dirLength - 1] != '\\';
    Reader reader(data, data + length);
    AtlasPage* page = nullptr;
    Str tuple[4];
    Str line;
    while (reader.readLine(line)) {
        // A blank line ends the page, so the next non-blank line is read as a new page header.
        if (line.empty()) {
            page = nullptr;
            continue;
        }
        if (!page) {
            page = new (__FILE__, __LINE__) AtlasPage(makeString(line));
            String texturePath(dir);
            if (needsSlash) texturePath.append("/");
            texturePath.append(page->name);
            // The check runs on the raw name line, not on the joined path.
            bool safe = isSafeRelativeName(line.begin, line.size());

            // Each read consumes exactly one line, so the size, format, filter and repeat lines
            // must come in this order.
            reader.readTuple(tuple);
            page->width = toInt(tuple[0]);
            page->height = toInt(tuple[1]);
            reader.readTuple(tuple);
            page->format = lookup(kFormatNames, 8, tuple[0]);
            reader.readTuple(tuple);
            page->minFilter = lookup(kFilterNames, 8, tuple[0]);
            page->magFilter = lookup(kFilterNames, 8, tuple[1]);
            Str repeat = reader.readValue();
            page->uWrap = TextureWrap_ClampToEdge;
            page->vWrap = TextureWrap_ClampToEdge;
            // An empty repeat value also matches "none". "x" repeats only u, "y" repeats only v,
            // "xy" repeats both, and anything else leaves both clamped.
            if (!matches(repeat, "none")) {
                if (repeat.size() == 1) {
                    if (*repeat.begin == 'x')
                        page->uWrap = TextureWrap_Repeat;
                    else if (*repeat.begin == 'y')
                        page->vWrap = TextureWrap_Repeat;
                } else if (matches(repeat, "xy")) {
                    page->uWrap = TextureWrap_Repeat;
                    page->vWrap = TextureWrap_Repeat;
                }
            }
            // A page whose name fails the check is still added, but it gets no texture and no
            // stored path.
            if (createTexture) {
                if (_textureLoader && safe) _textureLoader->loadPageTexture(*page, texturePath);
            } else if (safe) {
                page->texturePath = texturePath;
            }
            _pages.add(page);
            continue;
        }

        AtlasRegion* region = new (__FILE__, __LINE__) AtlasRegion();
        region->page = page;
        region->name = makeString(line);
        Str rotate = reader.readValue();
        // Values are matched by prefix, so "t" counts as "true". Any other text is read as a
        // number of degrees.
        if (matches(rotate, "true"))
            region->degrees = 90;
        else if (matches(rotate, "false"))
            region->degrees = 0;
        else
            region->degrees = toInt(rotate);
        // Only 90 sets rotate. For 180 or 270 the angle is kept in degrees alone.
        region->rotate = region->degrees == 90;

        reader.readTuple(tuple);
        region->x = toInt(tuple[0]);
        region->y = toInt(tuple[1]);
        reader.readTuple(tuple);
        region->width = toInt(tuple[0]);
        region->height = toInt(tuple[1]);

        // A rotated region lies turned in the texture, so its height spans u and its width spans
        // v. On a 256-wide page, a rotated region at x 64 with height 16 gets u = 0.25 and u2 = 80
        // / 256 = 0.3125. The long long sum keeps x + size from overflowing int.
        float pw = (float)page->width, ph = (float)page->height;
        region->u = (float)region->x / pw;
        region->v = (float)region->y / ph;
        if (region->rotate) {
            region->u2 = (float)((long long)region->x + region->height) / pw;
            region->v2 = (float)((long long)region->y + region->width) / ph;
        } else {
            region->u2 = (float)((long long)region->x + region->width) / pw;
            region->v2 = (float)((long long)region->y + region->height) / ph;
        }

        // The split and pad lines are optional and are recognised by having four elements. When a
        // line is not one, it is the original-size line, and its tuple is used below.
        int count = reader.readTuple(tuple);
        if (count == 4) {
            region->splits.resize(4, 0);
            for (int i = 0; i < 4; ++i) region->splits[i] = toInt(tuple[i]);
            count = reader.readTuple(tuple);
            if (count == 4) {
                region->pads.resize(4, 0);
                for (int i = 0; i < 4; ++i) region->pads[i] = toInt(tuple[i]);
                reader.readTuple(tuple);
            }
        }
        // The width and height come from whichever tuple was read last: the line after the splits,
        // after the pads, or the first line after the size line.
        region->originalWidth = toInt(tuple[0]);
        region->originalHeight = toInt(tuple[1]);
        reader.readTuple(tuple);
        region->offsetX = (float)toInt(tuple[0]);
        region->offsetY = (float)toInt(tuple[1]);
        region->index = toInt(reader.readValue());
        _regions.add(region);
    }
}

}  // namespace spine
