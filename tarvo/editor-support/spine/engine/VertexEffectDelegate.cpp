/*
 * Keeps at most one spine vertex effect alive, together with the interpolation a swirl effect is
 * built on and a string naming the kind held. Every init call runs clear() first, so the old
 * effect and interpolation are deleted before the new ones are made.
 */
#include "editor-support/spine/engine/VertexEffectDelegate.h"

namespace spine {

VertexEffectDelegate::VertexEffectDelegate() : _vertexEffect(nullptr), _interpolation(nullptr), _effectType("none") {}

VertexEffectDelegate::~VertexEffectDelegate() { clear(); }

void VertexEffectDelegate::clear() {
    if (_interpolation) {
        delete _interpolation;
        _interpolation = nullptr;
    }
    if (_vertexEffect) {
        delete _vertexEffect;
        _vertexEffect = nullptr;
    }
    _effectType = "none";
}

JitterVertexEffect* VertexEffectDelegate::initJitter(float jitterX, float jitterY) {
    clear();
    JitterVertexEffect* effect = new (__FILE__, __LINE__) JitterVertexEffect(jitterX, jitterY);
    _vertexEffect = effect;
    _effectType = "jitter";
    return effect;
}

SwirlVertexEffect* VertexEffectDelegate::initSwirlWithPow(float radius, int power) {
    clear();
    // The interpolation is created before the effect because the effect is handed a reference to
    // it, so it has to outlive the effect; the delegate owns both for that reason.
    _interpolation = new PowInterpolation(power);
    SwirlVertexEffect* effect = new (__FILE__, __LINE__) SwirlVertexEffect(radius, *_interpolation);
    _vertexEffect = effect;
    _effectType = "swirl";
    return effect;
}

SwirlVertexEffect* VertexEffectDelegate::initSwirlWithPowOut(float radius, int power) {
    clear();
    _interpolation = new PowOutInterpolation(power);
    SwirlVertexEffect* effect = new (__FILE__, __LINE__) SwirlVertexEffect(radius, *_interpolation);
    _vertexEffect = effect;
    _effectType = "swirl";
    return effect;
}

}  // namespace spine
