// The interfaces between an armature and its engine display: event
// subscription and delivery, and the armature's lifecycle hooks.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace dragonBones {

class Armature;
class Animation;
class EventObject;

class IEventDispatcher {
public:
    virtual ~IEventDispatcher() = default;
    virtual bool hasDBEventListener(const std::string& type) const = 0;
    virtual void dispatchDBEvent(const std::string& type, EventObject* value) = 0;
    virtual void addDBEventListener(const std::string& type, const std::function<void(EventObject*)>& listener) = 0;
    virtual void removeDBEventListener(const std::string& type,
                                       const std::function<void(EventObject*)>& listener) = 0;
};

class IArmatureProxy : public IEventDispatcher {
public:
    virtual void dbInit(Armature* armature) = 0;
    virtual void dbClear() = 0;
    virtual void dbUpdate() = 0;
    virtual void dbRender() = 0;
    virtual void dispose(bool disposeProxy) = 0;
    virtual Armature* getArmature() const = 0;
    virtual Animation* getAnimation() const = 0;
    virtual uint32_t getRenderOrder() const = 0;
};

}  // namespace dragonBones
