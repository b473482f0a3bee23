#include "editor-support/spine/Json.h"

#include <cmath>
#include <cstring>
#include <new>

#include "editor-support/spine/SpineObject.h"

namespace spine {

namespace {
const char* s_error = nullptr;

inline const char* skip(const char* in) {
    while (*in && (unsigned char)*in <= 32) ++in;
    return in;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits at p; -1 when any is missing or not hexadecimal (the scan stops at the first bad one,
// so it never passes the terminator).
long readHex4(const char* p) {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        int h = hexValue(p[i]);
        if (h < 0) return -1;
        value = (value << 4) | h;
    }
    return value;
}

// Exact powers of ten: 10^n for n <= 22 is a double without rounding, so these equal pow(10, n).
const double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const int kExactPowers = (int)(sizeof(kPowersOfTen) / sizeof(kPowersOfTen[0]));

inline double powerOfTen(double n) {
    if (n >= 0 && n < kExactPowers) return kPowersOfTen[(int)n];
    return pow(10.0, n);
}
}  // namespace

// A block of storage: the header, then nodes and string bytes. Blocks are chained from the root.
struct Json::Block {
    Block* next;
};

// One parse: the caller's text and the block being filled. Nodes and strings come from blocks of bounded
// size, so a parse needs a few dozen allocations, none of them large (large blocks would come straight
// from the operating system and go back to it on every parse).
struct Json::Parser {
    Json* root;
    char* spare;     // next unused byte of the current block
    char* spareEnd;  // end of the current block
    size_t blockSize;

    Json* newNode() { return ::new (take(sizeof(Json))) Json(); }

    // size bytes, aligned for a node.
    void* take(size_t size) {
        size = (size + kAlign - 1) & ~(kAlign - 1);
        if ((size_t)(spareEnd - spare) < size) {
            if (size > kLargestBlock / 4) return newBlock(size);  // a long string gets a block of its own
            char* memory = static_cast<char*>(newBlock(blockSize));
            spare = memory;
            spareEnd = memory + blockSize;
            if (blockSize < kLargestBlock) blockSize *= 2;
        }
        void* memory = spare;
        spare += size;
        return memory;
    }

    void* newBlock(size_t size) {
        char* memory = SpineExtension::alloc<char>(sizeof(Block) + size, __FILE__, __LINE__);
        Block* block = reinterpret_cast<Block*>(memory);
        block->next = root->_blocks;
        root->_blocks = block;
        return memory + sizeof(Block);
    }

    static const char* fail(const char* at) {
        s_error = at;
        return nullptr;
    }

    const char* parseValue(Json* node, const char* value, int depth);
    const char* parseString(Json* node, const char* str, uint32_t* digest);
    const char* parseNumber(Json* node, const char* num);
    const char* parseArray(Json* node, const char* value, int depth);
    const char* parseObject(Json* node, const char* value, int depth);

    static constexpr size_t kAlign = alignof(Json) > alignof(Block*) ? alignof(Json) : alignof(Block*);
    static constexpr size_t kSmallestBlock = 4096;
    static constexpr size_t kLargestBlock = 32768;
    static_assert(sizeof(Block) % kAlign == 0, "storage follows the block header aligned for nodes");
};

Json::Json()
    : _next(nullptr), _child(nullptr), _type(0), _size(0), _valueString(nullptr), _valueInt(0), _valueFloat(0),
      _name(nullptr), _failed(false), _nameKey(Key::kNullDigest), _blocks(nullptr) {}

Json::Json(const char* value) : Json() {
    if (!value) {
        _failed = true;
        return;
    }
    Parser parser{this, nullptr, nullptr, Parser::kSmallestBlock};
    _failed = parser.parseValue(this, skip(value), 0) == nullptr;
}

Json::~Json() {
    // Nodes in the blocks own nothing of their own: everything they point to is in the blocks too.
    Block* block = _blocks;
    while (block) {
        Block* next = block->next;
        SpineExtension::free(reinterpret_cast<char*>(block), __FILE__, __LINE__);
        block = next;
    }
}

const char* Json::getError() { return s_error; }

const char* Json::getString(Json* object, const char* key, const char* defaultValue) {
    return getString(object, Key(key), defaultValue);
}

float Json::getFloat(Json* object, const char* key, float defaultValue) {
    return getFloat(object, Key(key), defaultValue);
}

int Json::getInt(Json* object, const char* key, int defaultValue) { return getInt(object, Key(key), defaultValue); }

bool Json::getBoolean(Json* object, const char* key, bool defaultValue) {
    return getBoolean(object, Key(key), defaultValue);
}

bool Json::getBoolean(Json* object, const Key& key, bool defaultValue) {
    Json* item = getItem(object, key);
    if (!item) return defaultValue;
    switch (item->_type) {
        case JSON_STRING:
            return item->_valueString && strcmp(item->_valueString, "true") == 0;
        case JSON_TRUE:
            return true;
        case JSON_FALSE:
        case JSON_NULL:
            return false;
        case JSON_NUMBER:
            return item->_valueFloat != 0;
        default:
            return defaultValue;
    }
}

const char* Json::Parser::parseValue(Json* node, const char* value, int depth) {
    if (depth > kMaxDepth) return fail(value);
    switch (*value) {
        case 'n':
            if (!strncmp(value + 1, "ull", 3)) {
                node->_type = JSON_NULL;
                return value + 4;
            }
            break;
        case 'f':
            if (!strncmp(value + 1, "alse", 4)) {
                node->_type = JSON_FALSE;
                return value + 5;
            }
            break;
        case 't':
            if (!strncmp(value + 1, "rue", 3)) {
                node->_type = JSON_TRUE;
                node->_valueInt = 1;
                return value + 4;
            }
            break;
        case '"':
            return parseString(node, value, nullptr);
        case '[':
            return parseArray(node, value, depth);
        case '{':
            return parseObject(node, value, depth);
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            return parseNumber(node, value);
        default:
            break;
    }
    return fail(value);
}

const char* Json::Parser::parseString(Json* node, const char* str, uint32_t* digest) {
    const char* const start = str + 1;
    const char* end = start;
    bool escaped = false;
    // Find the end: the closing quote, or the end of the text (which also ends the string). A key's digest is
    // taken on the way; it only holds when there is no escape.
    if (digest) {
        uint32_t h = 2166136261u;
        for (;;) {
            unsigned c = (unsigned char)*end;
            if (c == 0 || c == '"') break;
            if (c == '\\') {
                escaped = true;
                if (end[1]) ++end;
            } else {
                if (c >= 'A' && c <= 'Z') c += 32;
                h = (h ^ c) * 16777619u;
            }
            ++end;
        }
        *digest = h;
    } else {
        while (*end && *end != '"') {
            if (*end == '\\') {
                escaped = true;
                if (end[1]) ++end;
            }
            ++end;
        }
    }
    // The source text, terminated, in the block; escapes are then decoded in place (no escape yields more bytes
    // than its source text, so the output never overtakes the bytes still to be read).
    size_t length = (size_t)(end - start);
    char* out = static_cast<char*>(take(length + 1));
    memcpy(out, start, length);
    out[length] = '\0';
    if (escaped) {
        char* ptr = out;
        char* o = out;
        while (*ptr) {
            if (*ptr != '\\') {
                *o++ = *ptr++;
                continue;
            }
            ++ptr;
            switch (*ptr) {
                case '\0':
                    continue;
                case 'b': *o++ = '\b'; break;
                case 'f': *o++ = '\f'; break;
                case 'n': *o++ = '\n'; break;
                case 'r': *o++ = '\r'; break;
                case 't': *o++ = '\t'; break;
                case 'u': {
                    long uc = readHex4(ptr + 1);
                    if (uc < 0) break;  // not an escape: skip the 'u' only
                    ptr += 4;
                    if ((uc >= 0xDC00 && uc <= 0xDFFF) || uc == 0) break;
                    if (uc >= 0xD800 && uc <= 0xDBFF) {
                        if (ptr[1] != '\\' || ptr[2] != 'u') break;
                        long uc2 = readHex4(ptr + 3);
                        if (uc2 < 0) break;
                        ptr += 6;
                        if (uc2 < 0xDC00 || uc2 > 0xDFFF) break;
                        uc = 0x10000 + (((uc & 0x3FF) << 10) | (uc2 & 0x3FF));
                    }
                    int len = 4;
                    if (uc < 0x80)
                        len = 1;
                    else if (uc < 0x800)
                        len = 2;
                    else if (uc < 0x10000)
                        len = 3;
                    static const unsigned char firstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
                    o += len;
                    switch (len) {
                        case 4: *--o = (char)((uc | 0x80) & 0xBF); uc >>= 6; // fall through
                        case 3: *--o = (char)((uc | 0x80) & 0xBF); uc >>= 6; // fall through
                        case 2: *--o = (char)((uc | 0x80) & 0xBF); uc >>= 6; // fall through
                        case 1: *--o = (char)(uc | firstByteMark[len]);
                    }
                    o += len;
                    break;
                }
                default:
                    *o++ = *ptr;
                    break;
            }
            ++ptr;
        }
        *o = '\0';
        if (digest) *digest = Key::digestOf(out);
    }
    node->_valueString = out;
    node->_type = JSON_STRING;
    return *end == '"' ? end + 1 : end;
}

const char* Json::Parser::parseNumber(Json* node, const char* num) {
    const char* ptr = num;
    bool negative = false;
    if (*ptr == '-') {
        negative = true;
        ++ptr;
    }
    // Up to 15 digits are exact as an integer and as a double alike, so accumulating them as an integer gives
    // the same value as the digit-by-digit double arithmetic used past them.
    unsigned long long whole = 0;
    int digits = 0;
    while (digits < 15 && *ptr >= '0' && *ptr <= '9') {
        whole = whole * 10 + (unsigned)(*ptr++ - '0');
        ++digits;
    }
    double result = (double)whole;
    while (*ptr >= '0' && *ptr <= '9') result = result * 10 + (*ptr++ - '0');
    if (*ptr == '.') {
        ++ptr;
        unsigned long long part = 0;
        int n = 0;
        while (n < 15 && *ptr >= '0' && *ptr <= '9') {
            part = part * 10 + (unsigned)(*ptr++ - '0');
            ++n;
        }
        double fraction = (double)part;
        while (*ptr >= '0' && *ptr <= '9') {
            fraction = fraction * 10 + (*ptr++ - '0');
            ++n;
        }
        result += fraction / powerOfTen(n);
    }
    if (negative) result = -result;
    if (*ptr == 'e' || *ptr == 'E') {
        double exponent = 0;
        bool expNegative = false;
        ++ptr;
        if (*ptr == '-') {
            expNegative = true;
            ++ptr;
        } else if (*ptr == '+') {
            ++ptr;
        }
        while (*ptr >= '0' && *ptr <= '9') exponent = exponent * 10 + (*ptr++ - '0');
        if (expNegative)
            result = result / powerOfTen(exponent);
        else
            result = result * powerOfTen(exponent);
    }
    if (ptr == num) return fail(num);
    node->_type = JSON_NUMBER;
    node->_valueFloat = (float)result;
    // Truncation toward zero, kept inside int range.
    if (result != result)
        node->_valueInt = 0;
    else if (result >= 2147483647.0)
        node->_valueInt = 2147483647;
    else if (result <= -2147483648.0)
        node->_valueInt = (-2147483647 - 1);
    else
        node->_valueInt = (int)result;
    return ptr;
}

const char* Json::Parser::parseArray(Json* node, const char* value, int depth) {
    node->_type = JSON_ARRAY;
    value = skip(value + 1);
    if (*value == ']') return value + 1;
    Json* child = newNode();
    node->_child = child;
    value = parseValue(child, value, depth + 1);
    if (!value) return nullptr;
    value = skip(value);
    node->_size = 1;
    while (*value == ',') {
        Json* item = newNode();
        child->_next = item;
        child = item;
        value = parseValue(child, skip(value + 1), depth + 1);
        if (!value) return nullptr;
        value = skip(value);
        ++node->_size;
    }
    if (*value == ']') return value + 1;
    return fail(value);
}

const char* Json::Parser::parseObject(Json* node, const char* value, int depth) {
    node->_type = JSON_OBJECT;
    value = skip(value + 1);
    if (*value == '}') return value + 1;
    Json* child = nullptr;
    for (;;) {
        Json* item = newNode();
        if (child)
            child->_next = item;
        else
            node->_child = item;
        child = item;
        if (*value != '"') return fail(value);
        value = skip(parseString(child, value, &child->_nameKey));
        child->_name = child->_valueString;
        child->_valueString = nullptr;
        if (*value != ':') return fail(value);
        value = parseValue(child, skip(value + 1), depth + 1);
        if (!value) return nullptr;
        value = skip(value);
        ++node->_size;
        if (*value != ',') break;
        value = skip(value + 1);
    }
    if (*value == '}') return value + 1;
    return fail(value);
}

}  // namespace spine
