// spine::Updatable: an item of a skeleton's update cache (bones and constraints).
#pragma once

#include "editor-support/spine/RTTI.h"

namespace spine {

class Updatable : public SpineObject {
    SPINE_RTTI_DECL_ROOT
public:
    Updatable() = default;
    ~Updatable() override;
    virtual void update() = 0;
    virtual bool isActive() = 0;
    virtual void setActive(bool active) = 0;
    /// True for a bone, whose world update the skeleton's walk calls directly.
    bool isBone() const { return _isBone; }

protected:
    bool _isBone = false;
};

}  // namespace spine
