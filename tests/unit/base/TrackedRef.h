// A reference-counted test object that records its deletion.
#pragma once

#include "base/Ref.h"

#include <string>
#include <vector>

namespace tarvo2d_test {

// Appends its name to the given vector when destroyed, so tests can see which objects were freed
// and in what order.
class TrackedRef : public tarvo2d::Ref {
public:
    TrackedRef(std::vector<std::string>* deleted, std::string name)
        : _deleted(deleted), _name(std::move(name)) {}
    ~TrackedRef() override {
        if (_deleted != nullptr) {
            _deleted->push_back(_name);
        }
    }
    const std::string& name() const { return _name; }

private:
    // Not owned and may be null, in which case nothing is recorded.
    std::vector<std::string>* _deleted;
    std::string _name;
};

}  // namespace tarvo2d_test
