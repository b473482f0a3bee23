// tarvo2d::LiveSet: every object of one kind between its construction and
// its destruction, each with a serial that no other object (of any kind)
// ever had in this process.
//
//   static LiveSet<RenderFlow> s_flows;         // ctor: s_flows.add(this); dtor: s_flows.remove(this)
//   LiveRef<RenderFlow> ref = s_flows.refTo(flow);
//   ...
//   if (RenderFlow* flow = s_flows.get(ref)) { ... }   // null once that flow is gone
//
// Code that keeps a pointer to an object it does not own keeps a LiveRef
// taken while the object lived and reaches the object only through get():
// an address freed and then reused by a new object of the same kind gives
// null, never the newcomer (the serial differs). A plain address test
// (contains) is for enumeration and type checks only.
//
// Ownership: the set holds addresses, never owns them; each object adds
// itself when made and removes itself when destroyed.
// Threads: each set is used from one thread, its owner's; serials come from
// one process-wide atomic counter.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tarvo2d {

// A new serial, never 0 and never given out before.
inline uint64_t nextLiveSerial() {
    static std::atomic<uint64_t> s_serial{0};
    return s_serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

// One object as it was when the reference was taken: its address and its
// serial. An empty reference (serial 0) names nothing.
template <typename T>
struct LiveRef {
    T* object = nullptr;
    uint64_t serial = 0;

    bool empty() const { return serial == 0; }
};

template <typename T>
class LiveSet {
public:
    // Registers a new object (again: it gets a new serial).
    void add(T* object) {
        if (object != nullptr) {
            _serials[object] = nextLiveSerial();
        }
    }
    void remove(const T* object) { _serials.erase(object); }
    // Forgets every object: references taken before name nothing.
    void clear() { _serials.clear(); }

    // A reference to `object`, empty when it is not registered.
    LiveRef<T> refTo(T* object) const {
        auto found = _serials.find(object);
        return found != _serials.end() ? LiveRef<T>{object, found->second} : LiveRef<T>{};
    }
    // The object `ref` was taken of, or null when it has been destroyed
    // (whatever lives at its address now).
    T* get(const LiveRef<T>& ref) const {
        if (ref.empty()) {
            return nullptr;
        }
        auto found = _serials.find(ref.object);
        return found != _serials.end() && found->second == ref.serial ? ref.object : nullptr;
    }
    // Whether some object of this kind lives at `object` now.
    bool contains(const void* object) const { return _serials.count(static_cast<const T*>(object)) != 0; }

    // The objects alive now (a copy: callers may destroy objects meanwhile).
    std::vector<T*> objects() const {
        std::vector<T*> out;
        out.reserve(_serials.size());
        for (const auto& entry : _serials) {
            out.push_back(const_cast<T*>(entry.first));
        }
        return out;
    }
    // Calls `visit(T*)` for each object alive now, without a copy: `visit`
    // must neither make nor destroy objects of this kind.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        for (const auto& entry : _serials) {
            visit(const_cast<T*>(entry.first));
        }
    }
    size_t size() const { return _serials.size(); }
    bool empty() const { return _serials.empty(); }

private:
    std::unordered_map<const T*, uint64_t> _serials;
};

}  // namespace tarvo2d
