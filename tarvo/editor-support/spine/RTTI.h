// spine::RTTI: hand-made type records for run-time type tests. Thread: any (immutable).
#pragma once

#include "editor-support/spine/SpineObject.h"

namespace spine {

class RTTI : public SpineObject {
public:
    RTTI(const char* className, const RTTI* parent = nullptr) : _className(className), _parent(parent) {}
    const char* getClassName() const { return _className; }
    /// Same record, or a record of the same class name.
    bool isExactly(const RTTI& other) const {
        // Names that differ in their first letter are told apart without a call.
        return this == &other || (_className[0] == other._className[0] && sameName(other));
    }
    bool instanceOf(const RTTI& other) const;

private:
    RTTI(const RTTI&) = delete;
    bool sameName(const RTTI& other) const;
    const char* _className;
    const RTTI* _parent;
};

}  // namespace spine

#define SPINE_RTTI_DECL        \
public:                        \
    static const spine::RTTI rtti; \
    const spine::RTTI& getRTTI() const override;

#define SPINE_RTTI_DECL_ROOT   \
public:                        \
    static const spine::RTTI rtti; \
    virtual const spine::RTTI& getRTTI() const;

#define SPINE_RTTI_IMPL(Name, Parent)                 \
    const spine::RTTI Name::rtti(#Name, &Parent::rtti); \
    const spine::RTTI& Name::getRTTI() const { return rtti; }

#define SPINE_RTTI_IMPL_ROOT(Name)         \
    const spine::RTTI Name::rtti(#Name);   \
    const spine::RTTI& Name::getRTTI() const { return rtti; }
