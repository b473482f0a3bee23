// The drawing side of a scene as tests and benchmarks set it up: the
// graphics device, a scene, a render flow that draws the scene on that
// device, the sprite vertex format (position, uv, colour bytes) and a
// one-pass sprite effect. Header only, no test framework.
//
// Needs: a GL context current, or the GL recorder's fake GL.
// Threads: the main thread only.
#pragma once

#include "base/Log.h"
#include "base/Ref.h"
#include "renderer/core/Effect.h"
#include "renderer/core/Pass.h"
#include "renderer/core/Technique.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/VertexFormat.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/Scene.h"

#include <GL/glew.h>

namespace scenefixture {

// Makes the device (its start-up lines kept out of the log), then a scene,
// a render flow drawing it and the sprite vertex format, all owned by the
// caller until closeSpriteDrawing.
inline void openSpriteDrawing(tarvo2d::renderer::Scene*& scene, tarvo2d::renderer::RenderFlow*& flow,
                              tarvo2d::renderer::VertexFormat*& format) {
    using namespace tarvo2d::renderer;
    {
        tarvo2d::ScopedLogCapture quiet;
        DeviceGraphics::getInstance();
    }
    scene = new Scene();
    flow = new RenderFlow(DeviceGraphics::getInstance(), scene, nullptr);
    format = new VertexFormat({{ATTR_POSITION, 2, GL_FLOAT, false},
                               {ATTR_UV0, 2, GL_FLOAT, false},
                               {ATTR_COLOR, 4, GL_UNSIGNED_BYTE, true}});
}

// Destroys the flow and the scene and lets the format go. The device stays
// for what the caller still holds (effects): DeviceGraphics::destroy() after.
inline void closeSpriteDrawing(tarvo2d::renderer::Scene*& scene, tarvo2d::renderer::RenderFlow*& flow,
                               tarvo2d::renderer::VertexFormat*& format) {
    delete flow;
    delete scene;
    tarvo2d::safeRelease(format);
    flow = nullptr;
    scene = nullptr;
    format = nullptr;
}

// An effect of one technique with one pass named "sprite" (one reference,
// the caller's).
inline tarvo2d::renderer::Effect* newSpriteEffect() {
    using namespace tarvo2d::renderer;
    Pass* pass = new Pass("sprite", nullptr);
    Technique* technique = new Technique("t", {pass});
    pass->release();
    auto* effect = new Effect();
    effect->init({technique});
    technique->release();
    return effect;
}

}  // namespace scenefixture
