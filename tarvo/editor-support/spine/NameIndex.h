// spine::NameIndex: constant-time name lookups over a list of named items.
// An open-addressed table of list positions keyed by a hash of the item's
// name; it answers exactly what a walk from the start of the list would: the
// position of the first item whose name equals the one asked for (String
// equality, so a null name and an empty one stay different), or -1.
// The index follows its list lazily: items appended since the last lookup are
// added then (the readers look names up while they append); a list that got
// shorter, whose last indexed item changed, or where a lookup meets an indexed
// item that was replaced, is indexed afresh. An item replaced in place in the
// middle of the list is otherwise not noticed: lists indexed this way only
// grow at their end (or are emptied and refilled), as the readers build them.
// Needs: Vector, String. Thread: main thread only (like its list).
#pragma once

#include <cstdint>

#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

namespace spine {

/// NameOf is a functor type: const String& operator()(T& item) gives an item's name.
template <typename T, typename NameOf>
class NameIndex {
public:
    NameIndex() : _indexed(0), _last(nullptr) {}
    NameIndex(const NameIndex&) = delete;
    NameIndex& operator=(const NameIndex&) = delete;

    /// Position of the first item of list named name, or -1. list must be the list this index serves.
    int find(Vector<T*>& list, const String& name) {
        if (list.size() < _indexed || (_indexed > 0 && list[_indexed - 1] != _last)) reset();
        if (list.size() > _indexed) extend(list);
        int position = lookUp(list, name);
        if (position == kStale) {
            reset();
            extend(list);
            position = lookUp(list, name);
        }
        return position < 0 ? -1 : position;
    }

    /// Drops everything; the next lookup re-indexes the whole list.
    void reset() {
        _table.clear();
        _indexed = 0;
        _last = nullptr;
    }

private:
    struct Entry {
        uint32_t hash;
        int position;  // -1: free
        T* item;       // the item indexed at position, to notice a replaced item
    };
    static const int kStale = -2;

    static uint32_t hashOf(const String& name) {
        const char* chars = name.buffer();
        if (!chars) return 0x9e3779b9u;  // null differs from every text, the empty one included
        uint32_t h = 2166136261u;
        for (size_t i = 0, n = name.length(); i < n; ++i) {
            h ^= (unsigned char)chars[i];
            h *= 16777619u;
        }
        return h;
    }

    int lookUp(Vector<T*>& list, const String& name) {
        if (_table.size() == 0) return -1;
        const uint32_t hash = hashOf(name);
        const size_t mask = _table.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            Entry& e = _table[slot];
            if (e.position < 0) return -1;
            if (e.hash != hash) continue;
            if (!current(list, e)) return kStale;
            if (NameOf()(*e.item) == name) return e.position;
        }
    }

    void extend(Vector<T*>& list) {
        size_t wanted = 16;
        while (wanted < list.size() * 2) wanted *= 2;
        if (_table.size() < wanted) {
            _table.clear();
            _table.setSize(wanted, Entry{0, -1, nullptr});
            _indexed = 0;
        }
        const size_t mask = _table.size() - 1;
        for (size_t i = _indexed; i < list.size(); ++i) {
            T* item = list[i];
            if (!item) continue;
            const String& name = NameOf()(*item);
            const uint32_t hash = hashOf(name);
            for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
                Entry& e = _table[slot];
                if (e.position < 0) {
                    e.hash = hash;
                    e.position = (int)i;
                    e.item = item;
                    break;
                }
                if (e.hash != hash) continue;
                if (!current(list, e)) {
                    // An indexed item left the list: index it afresh (the table is empty then).
                    reset();
                    extend(list);
                    return;
                }
                // An earlier item of the same name keeps the place: the first match wins.
                if (NameOf()(*e.item) == name) break;
            }
        }
        _indexed = list.size();
        _last = _indexed > 0 ? list[_indexed - 1] : nullptr;
    }

    // The entry's item is still at its position (so it may be read).
    static bool current(Vector<T*>& list, const Entry& e) {
        return (size_t)e.position < list.size() && list[(size_t)e.position] == e.item;
    }

    Vector<Entry> _table;
    size_t _indexed;  // list items [0, _indexed) are in the table
    T* _last;         // the item at _indexed - 1 when it was indexed
};

}  // namespace spine
