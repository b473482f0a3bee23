// Atlas reader: pages, regions, keyword matching, paths and the texture loader.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <memory>
#include <string>

#include "SpineTestSupport.h"
#include "editor-support/spine/Atlas.h"

using namespace spine;
using spinetest::RecordingTextureLoader;

namespace {
// The atlas is owned by a unique_ptr, so its destruction, and any texture release it reports to
// the loader, happens when the pointer goes out of scope.
std::unique_ptr<Atlas> parse(const std::string& text, RecordingTextureLoader* loader = nullptr, const char* dir = "") {
    return std::unique_ptr<Atlas>(new Atlas(text.data(), (int)text.size(), dir, loader));
}

// Every page is 100 by 200, which is the divisor for the UV values checked below.
std::string page(const std::string& name, const std::string& filter = "Linear,Linear",
                 const std::string& repeat = "none") {
    return name + "\nsize: 100,200\nformat: RGBA8888\nfilter: " + filter + "\nrepeat: " + repeat + "\n";
}

// extra is inserted after size and before orig, so optional lines such as split land inside the
// region block.
std::string region(const std::string& name, const std::string& rotate = "false", const std::string& extra = "") {
    return name + "\n  rotate: " + rotate + "\n  xy: 10, 20\n  size: 30, 40\n" + extra +
           "  orig: 50, 60\n  offset: 1, 2\n  index: 3\n";
}
}  // namespace

TEST(Atlas, HeroFixturePagesAndRegions) {
    std::string text = spinetest::readFixture("hero.atlas");
    RecordingTextureLoader loader;
    {
        auto atlas = parse(text, &loader, "assets/");
        ASSERT_EQ(atlas->getPages().size(), 1u);
        AtlasPage* p = atlas->getPages()[0];
        EXPECT_STREQ(p->name.buffer(), "hero.png");
        EXPECT_EQ(p->format, 7);
        EXPECT_EQ(p->width, 64);
        ASSERT_EQ(atlas->getRegions().size(), 3u);
        AtlasRegion* blob = atlas->findRegion("blob");
        ASSERT_TRUE(blob);
        EXPECT_EQ(blob->splits.size(), 4u);
        EXPECT_EQ(blob->pads[3], 8);
        EXPECT_EQ(blob->originalWidth, 32);
        EXPECT_EQ(blob->index, -1);
        EXPECT_EQ(atlas->findRegion("none"), nullptr);
        ASSERT_EQ(loader.loaded.size(), 1u);
        EXPECT_EQ(loader.loaded[0], "assets/hero.png");
    }
    ASSERT_EQ(loader.released.size(), 1u);
}

TEST(Atlas, CrLfReadsTheSameAndTrailingSpacesStayInPageName) {
    std::string lf = page("p.png  ") + region("r");
    std::string crlf;
    // Each LF gains a CR in front of it, so both texts hold the same content with different line
    // endings.
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    RecordingTextureLoader loader;
    auto a = parse(lf, &loader, "d");
    // Without a loader no texture is requested, so only the parsed fields can be compared.
    auto b = parse(crlf);
    EXPECT_STREQ(a->getPages()[0]->name.buffer(), "p.png  ");
    // The directory and page name are joined with one slash, and the page name's trailing spaces
    // survive into the path.
    EXPECT_EQ(loader.loaded[0], "d/p.png  ");
    EXPECT_STREQ(b->getPages()[0]->name.buffer(), "p.png  ");
    AtlasRegion* ra = a->getRegions()[0];
    AtlasRegion* rb = b->getRegions()[0];
    EXPECT_EQ(ra->x, rb->x);
    EXPECT_EQ(ra->originalHeight, rb->originalHeight);
    EXPECT_EQ(ra->index, rb->index);
}

// Each row pairs a filter or repeat text with the values the page must store; "Nearest, Nearest"
// also shows that a space after the comma is accepted.
TEST(Atlas, FilterAndRepeatTables) {
    struct Case {
        const char* filter;
        int min, mag;
    } filters[] = {{"Linear,Linear", 2, 2}, {"Nearest, Nearest", 1, 1}, {"MipMapLinearNearest,Nearest", 5, 1},
                   {"MipMap,MipMap", 7, 7}};
    for (const Case& c : filters) {
        auto atlas = parse(page("p", c.filter));
        EXPECT_EQ(atlas->getPages()[0]->minFilter, c.min) << c.filter;
        EXPECT_EQ(atlas->getPages()[0]->magFilter, c.mag) << c.filter;
    }
    struct Wrap {
        const char* repeat;
        int u, v;
    } wraps[] = {{"none", 1, 1}, {"x", 2, 1}, {"y", 1, 2}, {"xy", 2, 2}};
    for (const Wrap& w : wraps) {
        auto atlas = parse(page("p", "Linear,Linear", w.repeat));
        EXPECT_EQ(atlas->getPages()[0]->uWrap, w.u) << w.repeat;
        EXPECT_EQ(atlas->getPages()[0]->vWrap, w.v) << w.repeat;
    }
}

// On the 100 by 200 page, xy 10,20 gives u = 0.1 and v = 0.1. Unrotated, u2 = 40/100 = 0.4 and v2
// = 60/200 = 0.3. Rotated, width and height swap, so u2 = 50/100 = 0.5 and v2 = 50/200 = 0.25.
// Only 90 or "true" counts as rotated; "270" stores its degrees but leaves rotate false.
TEST(Atlas, RotateValuesAndTextureCoordinates) {
    struct Case {
        const char* rotate;
        int degrees;
        bool rotated;
    } cases[] = {{"true", 90, true}, {"90", 90, true}, {"270", 270, false}, {"false", 0, false}};
    for (const Case& c : cases) {
        auto atlas = parse(page("p") + region("r", c.rotate));
        AtlasRegion* r = atlas->getRegions()[0];
        EXPECT_EQ(r->degrees, c.degrees) << c.rotate;
        EXPECT_EQ(r->rotate, c.rotated) << c.rotate;
        EXPECT_FLOAT_EQ(r->u, 0.1f);
        EXPECT_FLOAT_EQ(r->v, 0.1f);
        EXPECT_FLOAT_EQ(r->u2, c.rotated ? 0.5f : 0.4f);
        EXPECT_FLOAT_EQ(r->v2, c.rotated ? 0.25f : 0.3f);
    }
}

// A split line with no pad line leaves pads empty, and the orig and offset lines that follow are
// still read.
TEST(Atlas, SplitWithoutPadAndFullSizeLine) {
    auto withSplit = parse(page("p") + region("r", "false", "  split: 1, 2, 3, 4\n"));
    AtlasRegion* r = withSplit->getRegions()[0];
    EXPECT_EQ(r->splits.size(), 4u);
    EXPECT_EQ(r->pads.size(), 0u);
    EXPECT_EQ(r->originalWidth, 50);
    EXPECT_EQ(r->offsetY, 2);
    auto plain = parse(page("p") + region("r"));
    EXPECT_EQ(plain->getRegions()[0]->originalHeight, 60);
}

TEST(Atlas, DirectoriesOfPaths) {
    // The path constructor reads the file and joins the page name to the file's directory.
    std::string dir = std::string(TARVO_BINARY_DIR) + "/spine_atlas_dir";
    // If the directory already exists mkdir fails, and the test carries on writing into it.
    mkdir(dir.c_str(), 0755);
    std::string file = dir + "/c.atlas";
    FILE* f = fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    std::string text = page("p.png") + region("r");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    RecordingTextureLoader loader;
    {
        Atlas atlas(String(file.c_str()), &loader);
        EXPECT_EQ(atlas.getRegions().size(), 1u);
    }
    ASSERT_EQ(loader.loaded.size(), 1u);
    EXPECT_EQ(loader.loaded[0], dir + "/p.png");
    // The text constructor: a directory ending in a slash gets no second one; an empty one adds none.
    RecordingTextureLoader joined;
    // Each temporary atlas is destroyed at the end of its own statement; only the loader's record
    // of requested paths is kept.
    parse(page("p.png"), &joined, "a/b/");
    parse(page("p.png"), &joined, "");
    parse(page("p.png"), &joined, "/");
    ASSERT_EQ(joined.loaded.size(), 3u);
    EXPECT_EQ(joined.loaded[0], "a/b/p.png");
    EXPECT_EQ(joined.loaded[1], "p.png");
    EXPECT_EQ(joined.loaded[2], "/p.png");
    // An unreadable file gives an empty atlas.
    Atlas missing(String("/nonexistent/dir/c.atlas"), &loader);
    EXPECT_EQ(missing.getPages().size(), 0u);
}

TEST(Atlas, EmptyLinesSeparatePagesAndFirstRegionWins) {
    // A blank line ends a page, so the second page's regions belong to it. findRegion returns the
    // first region with a matching name, here the one on page one.
    auto atlas = parse(page("one") + region("same") + "\n\n" + page("two") + region("same") + region("other"));
    ASSERT_EQ(atlas->getPages().size(), 2u);
    ASSERT_EQ(atlas->getRegions().size(), 3u);
    EXPECT_EQ(atlas->findRegion("same")->page, atlas->getPages()[0]);
    EXPECT_EQ(atlas->findRegion("other")->page, atlas->getPages()[1]);
}

TEST(Atlas, PageNamesOutsideTheFolderLoadNoTexture) {
    RecordingTextureLoader loader;
    // All three pages are parsed, but a name that climbs out with ".." or starts with a slash gets
    // no texture load, so only ok.png reaches the loader.
    auto atlas = parse(page("../secret.png") + "\n" + page("/etc/x.png") + "\n" + page("ok.png"), &loader, "dir");
    ASSERT_EQ(atlas->getPages().size(), 3u);
    ASSERT_EQ(loader.loaded.size(), 1u);
    EXPECT_EQ(loader.loaded[0], "dir/ok.png");
}
