// Vertex effects: move every drawn vertex just before it goes into the vertex
// buffer (jitter shakes, swirl twists around a centre). Thread: main thread only.
#pragma once

#include "editor-support/spine/Color.h"

namespace spine {

class Skeleton;

// begin receives the skeleton before vertices are transformed, and SwirlVertexEffect depends on it
// to place its centre. The wrappers only forward to the virtual hooks.
class VertexEffect : public SpineObject {
public:
    virtual void begin(Skeleton& skeleton) = 0;
    virtual void transform(float& x, float& y, float& u, float& v, Color& light, Color& dark) = 0;
    virtual void end() = 0;
    void beginEffect(Skeleton& skeleton) { begin(skeleton); }
    void transformVertex(float& x, float& y, float& u, float& v, Color& light, Color& dark) {
        transform(x, y, u, v, light, dark);
    }
    void endEffect() { end(); }
};

class JitterVertexEffect : public VertexEffect {
public:
    // Each jitter value is the half-width of the random offset on that axis; zero leaves that axis
    // unchanged.
    JitterVertexEffect(float jitterX, float jitterY) : _jitterX(jitterX), _jitterY(jitterY) {}
    void begin(Skeleton&) override {}
    void transform(float& x, float& y, float& u, float& v, Color& light, Color& dark) override;
    void end() override {}
    float getJitterX() const { return _jitterX; }
    void setJitterX(float value) { _jitterX = value; }
    float getJitterY() const { return _jitterY; }
    void setJitterY(float value) { _jitterY = value; }

private:
    float _jitterX, _jitterY;
};

/// Easing of a progress 0..1. Plain heap object (not a runtime allocation).
class Interpolation {
public:
    virtual float apply(float a) = 0;
    float ease(float a) { return apply(a); }
    // Maps eased progress onto a range; for example, start 0, end 2 and apply(a) = 0.25 give 0.5.
    virtual float interpolate(float start, float end, float a) { return start + (end - start) * apply(a); }
    virtual ~Interpolation() = default;
};

// Eases in and out: (2a)^power / 2 up to the midpoint, mirrored after it.
class PowInterpolation : public Interpolation {
public:
    explicit PowInterpolation(int power) : _power(power) {}
    float apply(float a) override;

private:
    int _power;
};

// Eases out only: it starts fast and settles at 1.
class PowOutInterpolation : public Interpolation {
public:
    explicit PowOutInterpolation(int power) : _power(power) {}
    float apply(float a) override;

private:
    int _power;
};

// Rotates vertices within the radius around the skeleton position plus the centre offset. The
// angle is scaled by the eased closeness to the centre.
class SwirlVertexEffect : public VertexEffect {
public:
    /// interpolation is borrowed and must outlive the effect.
    SwirlVertexEffect(float radius, Interpolation& interpolation)
        : _centerX(0), _centerY(0), _radius(radius), _angle(0), _worldX(0), _worldY(0), _interpolation(interpolation) {}
    void begin(Skeleton& skeleton) override;
    void transform(float& x, float& y, float& u, float& v, Color& light, Color& dark) override;
    void end() override {}
    float getCenterX() const { return _centerX; }
    void setCenterX(float value) { _centerX = value; }
    float getCenterY() const { return _centerY; }
    void setCenterY(float value) { _centerY = value; }
    float getRadius() const { return _radius; }
    void setRadius(float value) { _radius = value; }
    /// Stored in radians; set in degrees.
    float getAngle() const { return _angle; }
    // For example, 90 degrees is stored as about 1.5708.
    void setAngle(float degrees) { _angle = degrees * 0.017453292f; }
    float getWorldX() const { return _worldX; }
    // The next begin overwrites this, so a world position set here holds only until then.
    void setWorldX(float value) { _worldX = value; }
    float getWorldY() const { return _worldY; }
    void setWorldY(float value) { _worldY = value; }

private:
    float _centerX, _centerY, _radius, _angle, _worldX, _worldY;
    // Held by reference, so the effect cannot be switched to another interpolation.
    Interpolation& _interpolation;
};

}  // namespace spine
