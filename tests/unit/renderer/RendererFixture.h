// Shared set-up of the renderer tests on the GL call recorder: a device, a
// small program template list and helpers for effects, models and nodes.
#pragma once

#include "unit/gfx/GfxTestUtils.h"

#include "renderer/core/BaseRenderer.h"
#include "renderer/core/Effect.h"
#include "renderer/core/ForwardRenderer.h"
#include "renderer/core/ProgramLib.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/Light.h"
#include "renderer/scene/Model.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/Scene.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvo2d {
namespace renderer {
namespace testing {

// Test base on DeviceTest that gives the GL recorder a fixed uniform table and builds effects,
// nodes and models on demand; models stay owned by the fixture until TearDown.
class RendererTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // Every entry reports a single element: the world matrix, an int vec3, two vec4s and a 2D
        // sampler, with the last fields running 0 to 4.
        rec.uniforms = {{"qz_matWorld", 1, GL_FLOAT_MAT4, 0}, {"u_int3", 1, GL_INT_VEC3, 1},
                        {"u_color", 1, GL_FLOAT_VEC4, 2},     {"u_tex", 1, GL_SAMPLER_2D, 3},
                        {"u_data", 1, GL_FLOAT_VEC4, 4}};
    }
    void TearDown() override {
        // Models go first, while DeviceTest's set-up still stands, since each one was handed a
        // buffer from vertexBuffer().
        models.clear();
        DeviceTest::TearDown();
    }

    // The "sprite" template carries a precision line and the world-matrix uniform, and its
    // fragment loops over QZ_NUM_LIGHTS, writing one light{i} line per light; "other" is two empty
    // mains.
    static std::vector<ProgramLib::Template> templates() {
        std::vector<ProgramLib::Template> list(2);
        list[0].name = "sprite";
        list[0].vert = "precision highp float;\nuniform mat4 qz_matWorld;\nvoid main() {}\n";
        list[0].frag =
            "#pragma for i in range(0, QZ_NUM_LIGHTS)\nlight{i};\n#pragma endFor\nvoid main() {}\n";
        list[1].name = "other";
        list[1].vert = "void main() {}\n";
        list[1].frag = "void main() {}\n";
        return list;
    }

    // An effect of one technique whose passes use (template, stage).
    Effect* effect(const std::vector<std::pair<std::string, std::string>>& passes) {
        std::vector<Pass*> list;
        for (const auto& p : passes) {
            // p.first names the template and p.second the stage; the second constructor argument
            // is left null.
            Pass* pass = new Pass(p.first, nullptr);
            pass->setStage(p.second);
            list.push_back(pass);
        }
        Technique* technique = new Technique("t", list);
        // The passes' own references are dropped once the technique holds them, as is the
        // technique's after the effect's init.
        for (Pass* pass : list) pass->release();
        Effect* e = keep(new Effect());
        e->init({technique});
        technique->release();
        return e;
    }

    NodeProxy* node(float x, float y, float z) {
        NodeProxy* n = keep(new NodeProxy());
        Mat4 m;
        Mat4::createTranslation(x, y, z, &m);
        n->setWorldMatrix(m);
        return n;
    }

    // The culling mask defaults to 1 and the node to none.
    Model* model(EffectBase* e, int32_t cullingMask = 1, NodeProxy* n = nullptr) {
        models.push_back(std::make_unique<Model>());
        Model* m = models.back().get();
        m->setEffect(e);
        m->setCullingMask(cullingMask);
        m->setNode(n);
        m->getInputAssembler().setVertexBuffer(vertexBuffer());
        return m;
    }

    // The source text of every shader made so far, in order.
    std::vector<std::string> shaderTexts() const {
        std::vector<std::string> out;
        for (const auto& entry : rec.shaderSources) out.push_back(entry.second);
        return out;
    }

    // Holding the models here keeps the raw pointers that model() returns valid until TearDown.
    std::vector<std::unique_ptr<Model>> models;
};

}  // namespace testing
}  // namespace renderer
}  // namespace tarvo2d
