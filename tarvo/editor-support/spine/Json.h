// spine::Json: the small JSON parser behind the skeleton JSON reader. Builds a
// tree of nodes from zero-terminated text; nesting deeper than kMaxDepth fails
// the parse. The root node owns the whole tree: every other node and every
// string value and key live in a few blocks of bounded size that the root
// keeps, so a parse costs a few dozen allocations instead of two per value,
// and deleting the root frees everything at once. Only the root may be
// deleted; other nodes live and die with it.
// Needs: SpineExtension (the blocks come from it).
// Thread: main thread only (the error position is process-wide).
#pragma once

#include <cstddef>
#include <cstdint>

namespace spine {

class Json {
public:
    static constexpr int JSON_FALSE = 0, JSON_TRUE = 1, JSON_NULL = 2, JSON_NUMBER = 3, JSON_STRING = 4, JSON_ARRAY = 5,
                     JSON_OBJECT = 6;
    static constexpr int kMaxDepth = 256;

    /// Parses one value from zero-terminated text (text after the value is ignored); the text stays the
    /// caller's and may go away after the constructor returns. Learn whether it parsed from parseFailed().
    explicit Json(const char* value);
    /// Frees the whole tree. Only for a root made by the constructor above.
    ~Json();
    Json(const Json&) = delete;
    Json& operator=(const Json&) = delete;

    /// A member key with its case-folded digest worked out once (at compile time for constexpr keys);
    /// the lookups below compare digests before they compare texts. text must outlive the key.
    struct Key {
        constexpr explicit Key(const char* keyText) : text(keyText), digest(digestOf(keyText)) {}
        /// 32-bit FNV-1a over the bytes with ASCII capitals folded to lower case; a null text has its own value.
        static constexpr uint32_t digestOf(const char* keyText) {
            if (!keyText) return kNullDigest;
            uint32_t h = 2166136261u;
            for (; *keyText; ++keyText) {
                unsigned c = (unsigned char)*keyText;
                if (c >= 'A' && c <= 'Z') c += 32;
                h = (h ^ c) * 16777619u;
            }
            return h;
        }
        static constexpr uint32_t kNullDigest = 0x9e3779b9u;
        const char* text;
        uint32_t digest;
    };

    /// First member of object whose key equals key without regard to ASCII case (a null key matches only
    /// a member without a key); null when none.
    static Json* getItem(Json* object, const char* key) { return getItem(object, Key(key)); }
    static Json* getItem(Json* object, const Key& key) {
        if (!object) return nullptr;
        for (Json* c = object->_child; c; c = c->_next)
            if (c->_nameKey == key.digest && sameKey(c->_name, key.text)) return c;
        return nullptr;
    }
    static const char* getString(Json* object, const Key& key, const char* defaultValue) {
        Json* item = getItem(object, key);
        return item ? item->_valueString : defaultValue;
    }
    static float getFloat(Json* object, const Key& key, float defaultValue) {
        Json* item = getItem(object, key);
        return item ? item->_valueFloat : defaultValue;
    }
    static int getInt(Json* object, const Key& key, int defaultValue) {
        Json* item = getItem(object, key);
        return item ? item->_valueInt : defaultValue;
    }
    static bool getBoolean(Json* object, const Key& key, bool defaultValue);

    static const char* getString(Json* object, const char* key, const char* defaultValue);
    static float getFloat(Json* object, const char* key, float defaultValue);
    static int getInt(Json* object, const char* key, int defaultValue);
    static bool getBoolean(Json* object, const char* key, bool defaultValue);
    /// Position in the last text given to the constructor where parsing failed (never reset by a
    /// successful parse; it points into the caller's text).
    static const char* getError();

    bool parseFailed() const { return _failed; }

    Json* _next;
    Json* _child;
    int _type;
    int _size;
    char* _valueString;
    int _valueInt;
    float _valueFloat;
    char* _name;

private:
    struct Block;
    struct Parser;
    friend struct Parser;

    Json();
    // Equal without regard to ASCII case; a null text equals only a null text.
    static bool sameKey(const char* a, const char* b) {
        if (!a || !b) return a == b;
        for (;; ++a, ++b) {
            unsigned ca = (unsigned char)*a, cb = (unsigned char)*b;
            if (ca != cb) {
                if (ca >= 'A' && ca <= 'Z') ca += 32;
                if (cb >= 'A' && cb <= 'Z') cb += 32;
                if (ca != cb) return false;
            }
            if (!ca) return true;
        }
    }

    bool _failed;
    uint32_t _nameKey;  // Key::digestOf(_name), for quick rejects in getItem
    Block* _blocks;     // root only: storage of every other node and of all strings
};

}  // namespace spine
