/*
 * Emits, moves and draws the particles of one simulator inside the middleware manager's render
 * pass: render guards against re-entry and keeps the object alive, and renderFrame places the
 * emitter from the node, emits by accumulated time, ages and moves every particle, writes one quad
 * per particle into the shared mesh buffer and hands the written range to the node's custom
 * assembler. All simulators share one free list of particle records and one random engine. Nothing
 * is drawn until a node, an effect and exactly 8 UV floats are set, and render is called only
 * after onEnable has registered the simulator.
 */
#include "particle/ParticleSimulator.h"

#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "platform/Log.h"
#include "renderer/core/Effect.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>

namespace tarvo2d {

namespace {

// Heap-allocated and never destroyed, so no destructor runs at exit; records in it are reused by
// every simulator and never freed.
std::vector<Particle*>& freeList() {
    static std::vector<Particle*>* list = new std::vector<Particle*>();
    return *list;
}

// Seeded once from random_device on first use; seedRandom goes through this function, so the
// one-time seeding runs first and its own seed then replaces it.
std::mt19937& engine() {
    static std::once_flag once;
    static std::mt19937 random;
    std::call_once(once, [] { random.seed(std::random_device()()); });
    return random;
}

// Uniform in [-1, 1).
float rand11() {
    // 24 random bits give every float step of the interval exactly.
    const uint32_t bits = engine()() >> 8;
    // bits lies in [0, 2^24), and dividing by 2^23 gives [0, 2): bits 0 yields -1, and the largest
    // value yields 1 - 2^-23.
    return static_cast<float>(bits) / 8388608.0f - 1.0f;
}

// Keeps colour channels in [0, 255], so the uint8_t casts when packing vertex colours stay in
// range.
float clampColor(float value) { return std::min(255.0f, std::max(0.0f, value)); }

constexpr float kDegToRad = 0.017453292f;

// Clears every field of the old particle before the record goes back to the shared list.
void recycle(Particle* particle) {
    *particle = Particle();
    particle->inPool = true;
    freeList().push_back(particle);
}

}  // namespace

void ParticleSimulator::seedRandom(uint32_t seed) { engine().seed(seed); }

size_t ParticleSimulator::freeListSize() { return freeList().size(); }

// Live particles are deleted here rather than recycled; the free list keeps only records recycled
// earlier.
ParticleSimulator::~ParticleSimulator() {
    middleware::MiddlewareManager::getInstance()->removeMiddleware(this);
    safeRelease(_nodeProxy);
    safeRelease(_effect);
    for (Particle* particle : _particles) {
        delete particle;
    }
}

// Registration makes the manager call render each frame; onDisable and the destructor undo it.
void ParticleSimulator::onEnable() { middleware::MiddlewareManager::getInstance()->addMiddleware(this); }

void ParticleSimulator::onDisable() { middleware::MiddlewareManager::getInstance()->removeMiddleware(this); }

void ParticleSimulator::bindNodeProxy(renderer::NodeProxy* node) {
    assignRetained(_nodeProxy, node);
}

void ParticleSimulator::setEffect(renderer::EffectBase* effect) {
    assignRetained(_effect, effect);
}

// Returns every live particle to the free list and restarts emission; _ready stays true, so the
// finished callback cannot fire until stop.
void ParticleSimulator::reset() {
    _elapsed = 0;
    _emitCounter = 0;
    _active = true;
    _ready = true;
    _finished = false;
    for (Particle* particle : _particles) {
        recycle(particle);
    }
    _particles.clear();
}

// Live particles keep moving until their time runs out; clearing _ready lets renderFrame declare
// the simulator finished once the last one dies.
void ParticleSimulator::stop() {
    _elapsed = duration;
    _emitCounter = 0;
    _active = false;
    _ready = false;
}

uint32_t ParticleSimulator::getRenderOrder() const {
    return _nodeProxy != nullptr ? static_cast<uint32_t>(_nodeProxy->getRenderOrder()) : 0;
}

// Empty: all simulation happens in render.
void ParticleSimulator::update(float) {}

void ParticleSimulator::emitParticle(const Vec3& emitterPos) {
    // A pooled record is used if one exists, otherwise a new one is allocated; either way this
    // simulator owns it until it dies or is recycled.
    Particle* p = nullptr;
    std::vector<Particle*>& pool = freeList();
    if (!pool.empty()) {
        p = pool.back();
        pool.pop_back();
        p->inPool = false;
    } else {
        p = new Particle();
    }
    _particles.push_back(p);

    // The floor of 0.001 s keeps the per-second deltas below finite: with life 2 and lifeVar 0.5,
    // a draw of -1 gives 1.5 s.
    p->timeToLive = std::max(0.001f, life + lifeVar * rand11());
    p->pos.x = _sourcePos.x + _posVar.x * rand11();
    p->pos.y = _sourcePos.y + _posVar.y * rand11();

    const uint8_t start[4] = {_startColor.r, _startColor.g, _startColor.b, _startColor.a};
    const uint8_t startVar[4] = {_startColorVar.r, _startColorVar.g, _startColorVar.b, _startColorVar.a};
    const uint8_t end[4] = {_endColor.r, _endColor.g, _endColor.b, _endColor.a};
    const uint8_t endVar[4] = {_endColorVar.r, _endColorVar.g, _endColorVar.b, _endColorVar.a};
    float startColor[4];
    float endColor[4];
    for (int c = 0; c < 4; ++c) {
        // Start channels are cut to whole numbers and end channels are not; with start 255, end 0
        // and 2 s to live, deltaColor is -127.5 per second.
        startColor[c] = std::trunc(clampColor(start[c] + startVar[c] * rand11()));
    }
    for (int c = 0; c < 4; ++c) {
        endColor[c] = clampColor(end[c] + endVar[c] * rand11());
    }
    for (int c = 0; c < 4; ++c) {
        p->color[c] = startColor[c];
        p->deltaColor[c] = (endColor[c] - startColor[c]) / p->timeToLive;
    }

    const float startS = std::max(0.0f, startSize + startSizeVar * rand11());
    p->size = startS;
    // An endSize of -1 keeps the size constant for the whole life.
    if (endSize == -1) {
        p->deltaSize = 0;
    } else {
        const float endS = std::max(0.0f, endSize + endSizeVar * rand11());
        p->deltaSize = (endS - startS) / p->timeToLive;
    }

    const float startA = startSpin + startSpinVar * rand11();
    const float endA = endSpin + endSpinVar * rand11();
    p->rotation = startA;
    p->deltaRotation = (endA - startA) / p->timeToLive;

    p->startPos = emitterPos;

    // The angle is in degrees, offset by the emitter's rotation taken in renderFrame from the
    // node.
    const float a = (angle + _emitterRotation + angleVar * rand11()) * kDegToRad;
    if (emitterMode == 0) {
        const float s = speed + speedVar * rand11();
        p->dir = Vec3(std::cos(a) * s, std::sin(a) * s, p->dir.z * s);
        p->radialAccel = radialAccel + radialAccelVar * rand11();
        p->tangentialAccel = tangentialAccel + tangentialAccelVar * rand11();
        if (rotationIsDir) {
            // Faces the sprite along its velocity; 57.29578 converts radians to degrees.
            p->rotation = -std::atan2(p->dir.y, p->dir.x) * 57.29578f;
        }
    } else {
        p->radius = startRadius + startRadiusVar * rand11();
        // An endRadius of -1 keeps the radius constant.
        p->deltaRadius = endRadius == -1 ? 0.0f : (endRadius + endRadiusVar * rand11() - p->radius) / p->timeToLive;
        p->angle = a;
        p->degreesPerSecond = (rotatePerS + rotatePerSVar * rand11()) * kDegToRad;
    }
}

void ParticleSimulator::render(float dt) {
    // A callback may start this simulator's render again: the inner call
    // does nothing.
    if (_inRender) {
        return;
    }
    // A callback may drop the last reference: stay alive to the end.
    retain();
    _inRender = true;
    renderFrame(dt);
    _inRender = false;
    release();
}

void ParticleSimulator::renderFrame(float dt) {
    // Caps one step at 0.0333 s, so a long stall advances particles at most that far.
    dt = std::min(dt, 0.0333f);
    // The 8 UVs are two per quad corner, in the order of the corners array below.
    if (_finished || _nodeProxy == nullptr || _effect == nullptr || _uvs.size() != 8) {
        return;
    }
    auto* assembler = dynamic_cast<renderer::CustomAssembler*>(_nodeProxy->getAssembler());
    if (assembler == nullptr) {
        return;
    }
    assembler->reset();
    assembler->updateEffect(0, _effect);
    middleware::MiddlewareManager* manager = middleware::MiddlewareManager::getInstance();
    if (!manager->isRendering()) {
        return;
    }
    middleware::MeshBuffer* mb = manager->getMeshBuffer(middleware::VF_XYUVC);

    Vec3 emitterPos;
    // Type 0 puts quads in world space, adding the emitter's world position to each particle; type
    // 1 uses the node's local position with the parent's world matrix; any other type leaves
    // particles relative to the node and adds no emitter position.
    if (positionType == 0) {
        Quaternion rotation;
        _nodeProxy->getWorldRotation(&rotation);
        _emitterRotation = rotation.toEuler().z;
        const Mat4& world = _nodeProxy->getWorldMatrix();
        emitterPos = Vec3(world.m[12], world.m[13], 0);
        assembler->setUseModel(false);
    } else if (positionType == 1) {
        const float* trs = _nodeProxy->trsPtr();
        if (trs != nullptr) {
            _emitterRotation = Quaternion(trs[3], trs[4], trs[5], trs[6]).toEuler().z;
            emitterPos = Vec3(trs[0], trs[1], trs[2]);
        }
        assembler->setUseModel(true);
        renderer::NodeProxy* parent = _nodeProxy->getParent();
        assembler->setCustomWorldMatrix(parent != nullptr ? parent->getWorldMatrix() : Mat4::kIdentity);
    } else {
        _emitterRotation = 0;
        assembler->setUseModel(true);
        assembler->clearCustomWorldMatrix();
    }

    if (_active && emissionRate != 0) {
        // rate is seconds per particle: at emissionRate 10 it is 0.1 s, so with dt 0.0333 the
        // fourth frame emits one and keeps 0.0332. Time only builds up below capacity, so a full
        // emitter does not burst later.
        const float rate = 1.0f / emissionRate;
        if (_particles.size() < totalParticles) {
            _emitCounter += dt;
        }
        while (_particles.size() < totalParticles && _emitCounter > rate) {
            emitParticle(emitterPos);
            _emitCounter -= rate;
        }
        _elapsed += dt;
        // A duration of -1 never ends; otherwise the stop callback fires on every frame while
        // still active after the duration.
        if (duration != -1 && duration < _elapsed && _stopCallback) {
            // The callback is a copy (it may replace or clear the stored one)
            // and may change the simulator: unbind its node, drop its effect
            // or UVs, disable it. Node and assembler stay alive across the
            // call; the frame goes on only when nothing it uses changed.
            const Callback callback = _stopCallback;
            renderer::NodeProxy* node = _nodeProxy;
            node->retain();
            assembler->retain();
            callback();
            // peekInstance catches a manager that was replaced during the callback.
            const bool unchanged = _nodeProxy == node && node->getAssembler() == assembler && _effect != nullptr &&
                                   _uvs.size() == 8 && !_finished && manager == middleware::MiddlewareManager::peekInstance() &&
                                   manager->isRendering();
            assembler->release();
            node->release();
            if (!unchanged) {
                return;
            }
        }
    }

    middleware::IOBuffer& vb = mb->getVertexIO();
    middleware::IOBuffer& ib = mb->getIndexIO();
    const uint64_t count = _particles.size();
    // 80 bytes is 4 vertices of 20 bytes (x, y, u, v as floats plus a packed colour), and 12 bytes
    // is 6 16-bit indices; the current positions are divided by these sizes to get vertex and
    // index numbers.
    vb.checkSpace(static_cast<uint32_t>(std::min<uint64_t>(count * 80, UINT32_MAX)));
    ib.checkSpace(static_cast<uint32_t>(std::min<uint64_t>(count * 12, UINT32_MAX)));
    uint32_t vertexBase = vb.getCurPos() / 20;
    const uint32_t indexStart = ib.getCurPos() / 2;
    uint32_t indexCount = 0;
    // 16-bit indices: one range reaches vertex 65535 at most.
    const uint32_t drawable = vertexBase < 65536 ? (65536 - vertexBase) / 4 : 0;
    uint32_t drawn = 0;

    // The longer side gets half the size: at aspect 2 and size 40, hw is 20 and hh 10.
    const float hwScale = aspectRatio > 1 ? 0.5f : aspectRatio * 0.5f;
    const float hhScale = aspectRatio > 1 ? 0.5f / aspectRatio : 0.5f;
    for (size_t i = 0; i < _particles.size();) {
        Particle* p = _particles[i];
        p->timeToLive -= dt;
        if (p->timeToLive <= 0) {
            // Swap-remove changes the order; i is not advanced, so the moved particle is still
            // updated this frame.
            if (i + 1 != _particles.size()) {
                _particles[i] = _particles.back();
            }
            _particles.pop_back();
            recycle(p);
            continue;
        }
        if (emitterMode == 0) {
            Vec3 radial;
            // Radial direction points from the emitter to the particle; at the emitter itself it
            // stays zero.
            if (p->pos.x != 0 || p->pos.y != 0) {
                radial = p->pos;
                radial.normalize();
            }
            Vec3 tangential(-radial.y, radial.x, radial.z);
            tangential *= p->tangentialAccel;
            radial *= p->radialAccel;
            Vec3 accel = radial + tangential + _gravity;
            accel *= dt;
            p->dir += accel;
            p->pos += p->dir * dt;
        } else {
            p->angle += p->degreesPerSecond * dt;
            p->radius += p->deltaRadius * dt;
            // The position circles the emitter, mirrored by the negation.
            p->pos.x = -std::cos(p->angle) * p->radius;
            p->pos.y = -std::sin(p->angle) * p->radius;
        }
        for (int c = 0; c < 4; ++c) {
            p->color[c] = clampColor(p->color[c] + p->deltaColor[c] * dt);
        }
        p->size = std::max(0.0f, p->size + p->deltaSize * dt);
        p->rotation += p->deltaRotation * dt;
        ++i;

        // Particles past the draw limit are still aged and moved, just not written.
        if (drawn >= drawable) {
            continue;
        }
        ++drawn;
        const Vec3 c = positionType == 2 ? p->pos : p->pos + p->startPos;
        const float hw = p->size * hwScale;
        const float hh = p->size * hhScale;
        // Rotation is clockwise in degrees, so it is negated and converted to radians.
        const float t = -p->rotation * kDegToRad;
        const float cr = std::cos(t), sr = std::sin(t);
        const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
        // Red is the lowest byte, alpha the highest.
        const uint32_t color = static_cast<uint32_t>(static_cast<uint8_t>(p->color[0])) |
                               static_cast<uint32_t>(static_cast<uint8_t>(p->color[1])) << 8 |
                               static_cast<uint32_t>(static_cast<uint8_t>(p->color[2])) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(p->color[3])) << 24;
        for (int k = 0; k < 4; ++k) {
            const float x = corners[k][0], y = corners[k][1];
            vb.writeFloat32(x * cr - y * sr + c.x);
            vb.writeFloat32(x * sr + y * cr + c.y);
            vb.writeFloat32(_uvs[2 * k]);
            vb.writeFloat32(_uvs[2 * k + 1]);
            vb.writeUint32(color);
        }
        const uint16_t base = static_cast<uint16_t>(vertexBase);
        // Two triangles per quad: 0-1-2 and 1-3-2.
        for (uint16_t offset : {0, 1, 2, 1, 3, 2}) {
            ib.writeUint16(static_cast<uint16_t>(base + offset));
        }
        vertexBase += 4;
        indexCount += 6;
    }
    // Logged only once per simulator.
    if (drawn < _particles.size() && !_clampLogged) {
        log("ParticleSimulator: %zu live particles, %u fit in one draw; the rest are not drawn",
            _particles.size(), drawn);
        _clampLogged = true;
    }

    const uint32_t bufferIndex = mb->getBufferIndex();
    assembler->updateIABuffer(0, mb->getGLVertexBuffers()[bufferIndex], mb->getGLIndexBuffers()[bufferIndex]);
    assembler->updateIARange(0, static_cast<int32_t>(indexStart), static_cast<int32_t>(indexCount));

    // Finishing needs stop (which clears _ready) and no particles left; _finished then makes
    // renderFrame return early until reset.
    if (_particles.empty() && !_active && !_ready) {
        _finished = true;
        if (_finishedCallback) {
            const Callback callback = _finishedCallback;
            callback();
        }
    }
}

}  // namespace tarvo2d
