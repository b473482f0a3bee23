// spine::VertexEffectDelegate: the engine's reference-counted holder through
// which scripts create, configure and remove one vertex effect per skeleton
// renderer. Needs: tarvo2d::Ref. Thread: main thread only.
#pragma once

#include <string>

#include "base/Ref.h"
#include "editor-support/spine/VertexEffect.h"

namespace spine {

class VertexEffectDelegate : public tarvo2d::Ref {
public:
    VertexEffectDelegate();
    ~VertexEffectDelegate() override;

    /// Each init first clears the held effect; the returned effect stays owned by the delegate.
    JitterVertexEffect* initJitter(float jitterX, float jitterY);
    SwirlVertexEffect* initSwirlWithPow(float radius, int power);
    SwirlVertexEffect* initSwirlWithPowOut(float radius, int power);
    /// Deletes the interpolation and the effect; the type becomes "none".
    void clear();

    VertexEffect* getVertexEffect() { return _vertexEffect; }
    JitterVertexEffect* getJitterVertexEffect() { return dynamic_cast<JitterVertexEffect*>(_vertexEffect); }
    SwirlVertexEffect* getSwirlVertexEffect() { return dynamic_cast<SwirlVertexEffect*>(_vertexEffect); }
    const std::string& getEffectType() const { return _effectType; }

private:
    VertexEffect* _vertexEffect;
    Interpolation* _interpolation;
    std::string _effectType;
};

}  // namespace spine
