// The script object of a renderer's program library: the library lives
// inside its renderer and is deleted by it (when init replaces it, or with
// the renderer), whatever script still holds. The renderer replaces the
// library natively while its script object lives, and the new library is
// made (with the allocator of a plain build, at the freed address): the old
// script object must be cut loose ("Invalid Native Object") and never handed
// out for the new library.
#include <gtest/gtest.h>

#include "unit/gfx/GfxTestUtils.h"

#include "platform/Log.h"
#include "renderer/core/ForwardRenderer.h"
#include "renderer/core/ProgramLib.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "support/EngineSupport.h"

#include <string>
#include <vector>

namespace {

using tarvo2d::renderer::ForwardRenderer;
using tarvo2d::renderer::ProgramLib;

class ProgramLibWrapper : public tarvo2d::renderer::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_TRUE(enginetest::start({register_all_renderer}));
        ASSERT_TRUE(enginetest::eval("var f = new renderer.ForwardRenderer(); true").toBoolean());
        forward = static_cast<ForwardRenderer*>(enginetest::eval("f").toObject()->getPrivateData());
        ASSERT_NE(forward, nullptr);
    }
    void TearDown() override {
        se::ScriptEngine::getInstance()->cleanup();
        DeviceTest::TearDown();
    }
    void init() {
        std::vector<ProgramLib::Template> templates(1);
        templates[0].name = "p";
        templates[0].vert = "void main() {}\n";
        templates[0].frag = "void main() {}\n";
        ASSERT_TRUE(forward->init(device, templates, nullptr, 8, 8));
    }
    // What a call through the old library's script object logs.
    std::string defineThroughOld() {
        tarvo2d::ScopedLogCapture log;
        enginetest::eval("lib.define('q', 'void main() {}', 'void main() {}', [])");
        return log.all();
    }
    ForwardRenderer* forward = nullptr;
};

TEST_F(ProgramLibWrapper, ReplacedLibraryLetsGoOfItsScriptObject) {
    init();
    enginetest::eval("var lib = f.getProgramLib()");
    init();  // the renderer deletes the library script still holds
    EXPECT_NE(defineThroughOld().find("js_renderer_ProgramLib_define : Invalid Native Object"), std::string::npos);
    EXPECT_FALSE(enginetest::eval("f.getProgramLib() === lib").toBoolean())
        << "the new library was handed the old library's script object";
    EXPECT_TRUE(enginetest::eval("f.getProgramLib() instanceof renderer.ProgramLib").toBoolean());
}

}  // namespace
