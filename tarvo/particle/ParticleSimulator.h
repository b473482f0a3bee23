// CPU particle emitter for 2D sprites, a middleware producer: while enabled
// it emits and advances its particles inside the middleware manager's
// render pass, writes one textured, coloured, rotated quad per live particle
// into the shared position-uv-colour mesh buffer, and points the custom
// assembler of its node at the written range. Script configures it through
// the properties below and is told when the duration has run out (stop
// callback, every render while it holds) and when the last particle died
// after a stop (finished callback, once).
//
// Limits: one range holds at most 16384 particles (65536 vertices of 16-bit
// indices); more live particles are simulated but not drawn, with one log
// line. The simulator stays alive across its own callbacks, so a callback
// may release, disable, unbind or reconfigure it (the frame's drawing then
// stops) or replace the callback; a render started from inside its own
// render does nothing.
//
// Needs: middleware manager, node proxy with a custom assembler, an effect.
// Threads: main thread only. Dead particle records go to a process-wide free
// list; the random engine is process-wide and can be seeded for tests.
#pragma once

#include "base/Ref.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "math/Color.h"
#include "math/Vec3.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tarvo2d {

namespace renderer {
class EffectBase;
class NodeProxy;
}  // namespace renderer

struct Particle {
    Vec3 pos;
    Vec3 startPos;
    float color[4] = {0, 0, 0, 0};
    float deltaColor[4] = {0, 0, 0, 0};
    float size = 0;
    float deltaSize = 0;
    float rotation = 0;
    float deltaRotation = 0;
    float timeToLive = 0;
    // Gravity mode.
    Vec3 dir;
    float radialAccel = 0;
    float tangentialAccel = 0;
    // Radius mode.
    float angle = 0;
    float degreesPerSecond = 0;
    float radius = 0;
    float deltaRadius = 0;
    bool inPool = false;
};

class ParticleSimulator : public middleware::IMiddleware, public Ref {
public:
    using Callback = std::function<void()>;

    ParticleSimulator() = default;
    ~ParticleSimulator() override;

    // Seeds the process-wide random engine (tests and replays).
    static void seedRandom(uint32_t seed);
    // Records kept for reuse by every simulator.
    static size_t freeListSize();
    // Most particles one range can draw.
    static constexpr uint32_t kMaxDrawnParticles = 65536 / 4;

    void onEnable();
    void onDisable();
    void reset();
    void stop();
    bool active() const { return _active; }
    size_t getParticleCount() const { return _particles.size(); }
    const std::vector<Particle*>& getParticles() const { return _particles; }
    void emitParticle(const Vec3& emitterPos);

    void bindNodeProxy(renderer::NodeProxy* node);
    void setEffect(renderer::EffectBase* effect);
    void setStopCallback(Callback callback) { _stopCallback = std::move(callback); }
    void setFinishedCallback(Callback callback) { _finishedCallback = std::move(callback); }
    void updateUVs(const std::vector<float>& uvs) { _uvs = uvs; }

    void update(float dt) override;
    void render(float dt) override;
    uint32_t getRenderOrder() const override;

    void setGravity(float x, float y, float z) { _gravity = Vec3(x, y, z); }
    void setSourcePos(float x, float y, float z) { _sourcePos = Vec3(x, y, z); }
    void setPosVar(float x, float y, float z) { _posVar = Vec3(x, y, z); }
    void setStartColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { _startColor = {r, g, b, a}; }
    void setStartColorVar(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { _startColorVar = {r, g, b, a}; }
    void setEndColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { _endColor = {r, g, b, a}; }
    void setEndColorVar(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { _endColorVar = {r, g, b, a}; }

    // Script properties.
    int32_t positionType = 0;
    float emissionRate = 0;
    uint32_t totalParticles = 0;
    float duration = -1;
    int32_t emitterMode = 0;
    float life = 0, lifeVar = 0;
    float startSize = 0, startSizeVar = 0, endSize = 0, endSizeVar = 0;
    float startSpin = 0, startSpinVar = 0, endSpin = 0, endSpinVar = 0;
    float angle = 0, angleVar = 0;
    float speed = 0, speedVar = 0;
    float radialAccel = 0, radialAccelVar = 0;
    float tangentialAccel = 0, tangentialAccelVar = 0;
    bool rotationIsDir = false;
    float startRadius = 0, startRadiusVar = 0, endRadius = 0, endRadiusVar = 0;
    float rotatePerS = 0, rotatePerSVar = 0;
    float aspectRatio = 1;

private:
    struct Rgba {
        uint8_t r, g, b, a;
    };
    void renderFrame(float dt);

    std::vector<Particle*> _particles;
    bool _active = false;
    bool _ready = true;
    bool _finished = false;
    float _elapsed = 0;
    float _emitCounter = 0;
    Callback _finishedCallback;
    Callback _stopCallback;
    renderer::NodeProxy* _nodeProxy = nullptr;
    std::vector<float> _uvs;
    renderer::EffectBase* _effect = nullptr;
    Vec3 _gravity;
    Vec3 _sourcePos;
    Vec3 _posVar;
    Rgba _startColor{0, 0, 0, 255};
    Rgba _startColorVar{255, 255, 255, 255};
    Rgba _endColor{0, 0, 0, 255};
    Rgba _endColorVar{255, 255, 255, 255};
    float _emitterRotation = 0;
    bool _clampLogged = false;
    bool _inRender = false;
};

}  // namespace tarvo2d
