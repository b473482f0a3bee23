// spine::HashMap: a small map kept as a doubly linked list, newest entry first.
// Linear in its size; its users hold few entries. Thread: main thread only.
#pragma once

#include "editor-support/spine/SpineObject.h"

namespace spine {

template <typename K, typename V>
class HashMap : public SpineObject {
public:
    class Entry : public SpineObject {
    public:
        K key;
        V value;
        Entry* next = nullptr;  // older neighbour
        Entry* prev = nullptr;  // newer neighbour
    };

    HashMap() : _head(nullptr), _size(0) {}
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;
    ~HashMap() override { clear(); }

    void clear() {
        Entry* e = _head;
        while (e) {
            Entry* next = e->next;
            delete e;
            e = next;
        }
        _head = nullptr;
        _size = 0;
    }

    size_t size() const { return _size; }

    void put(const K& key, const V& value) {
        Entry* e = find(key);
        if (e) {
            e->key = key;
            e->value = value;
            return;
        }
        e = new (__FILE__, __LINE__) Entry();
        e->key = key;
        e->value = value;
        if (_head) {
            _head->prev = e;
            e->next = _head;
        }
        _head = e;
        ++_size;
    }

    Entry* find(const K& key) const {
        for (Entry* e = _head; e; e = e->next)
            if (e->key == key) return e;
        return nullptr;
    }

    bool containsKey(const K& key) const { return find(key) != nullptr; }

    Entry* head() const { return _head; }

private:
    Entry* _head;
    size_t _size;
};

}  // namespace spine
