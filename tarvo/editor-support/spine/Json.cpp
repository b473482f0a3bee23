#include "editor-support/spine/Json.h"

#include <cmath>
#include <cstring>

#include "editor-support/spine/SpineObject.h"

namespace spine {

namespace {
const char* s_error = nullptr;

const char* skip(const char* in) {
    if (!in) return nullptr;
    while (*in && (unsigned char)*in <= 32) ++in;
    return in;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits at p; -1 when any is missing or not hexadecimal.
long readHex4(const char* p) {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        int h = hexValue(p[i]);
        if (h < 0) return -1;
        value = (value << 4) | h;
    }
    return value;
}

int caseInsensitiveCompare(const char* a, const char* b) {
    if (!a || !b) return a == b ? 0 : 1;
    for (;; ++a, ++b) {
        int ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z') ca += 32;
        if (cb >= 'A' && cb <= 'Z') cb += 32;
        if (ca != cb) return ca - cb;
        if (!ca) return 0;
    }
}
}  // namespace

Json::Json()
    : _next(nullptr), _child(nullptr), _type(0), _size(0), _valueString(nullptr), _valueInt(0), _valueFloat(0),
      _name(nullptr), _failed(false) {}

Json::Json(const char* value) : Json() {
    if (!value) {
        _failed = true;
        return;
    }
    const char* end = parseValue(skip(value), 0);
    _failed = end == nullptr;
}

Json::~Json() {
    Json* child = _child;
    while (child) {
        Json* next = child->_next;
        child->_next = nullptr;
        delete child;
        child = next;
    }
    if (_valueString) SpineExtension::free(_valueString, __FILE__, __LINE__);
    if (_name) SpineExtension::free(_name, __FILE__, __LINE__);
}

const char* Json::getError() { return s_error; }

Json* Json::getItem(Json* object, const char* key) {
    if (!object) return nullptr;
    for (Json* c = object->_child; c; c = c->_next)
        if (caseInsensitiveCompare(c->_name, key) == 0) return c;
    return nullptr;
}

const char* Json::getString(Json* object, const char* key, const char* defaultValue) {
    Json* item = getItem(object, key);
    return item ? item->_valueString : defaultValue;
}

float Json::getFloat(Json* object, const char* key, float defaultValue) {
    Json* item = getItem(object, key);
    return item ? item->_valueFloat : defaultValue;
}

int Json::getInt(Json* object, const char* key, int defaultValue) {
    Json* item = getItem(object, key);
    return item ? item->_valueInt : defaultValue;
}

bool Json::getBoolean(Json* object, const char* key, bool defaultValue) {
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

const char* Json::parseValue(const char* value, int depth) {
    if (!value) return nullptr;
    if (depth > kMaxDepth) {
        s_error = value;
        return nullptr;
    }
    switch (*value) {
        case 'n':
            if (!strncmp(value + 1, "ull", 3)) {
                _type = JSON_NULL;
                return value + 4;
            }
            break;
        case 'f':
            if (!strncmp(value + 1, "alse", 4)) {
                _type = JSON_FALSE;
                return value + 5;
            }
            break;
        case 't':
            if (!strncmp(value + 1, "rue", 3)) {
                _type = JSON_TRUE;
                _valueInt = 1;
                return value + 4;
            }
            break;
        case '"':
            return parseString(value);
        case '[':
            return parseArray(value, depth);
        case '{':
            return parseObject(value, depth);
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            return parseNumber(value);
        default:
            break;
    }
    s_error = value;
    return nullptr;
}

const char* Json::parseString(const char* str) {
    const char* ptr = str + 1;
    size_t length = 0;
    while (*ptr && *ptr != '"') {
        if (*ptr == '\\' && ptr[1]) ++ptr;
        ++ptr;
        ++length;
    }
    // Every escape yields at most as many bytes as its source text, so the source length bounds the output.
    size_t bound = (size_t)(ptr - str);
    char* out = SpineExtension::alloc<char>(bound + 1, __FILE__, __LINE__);
    char* o = out;
    ptr = str + 1;
    while (*ptr && *ptr != '"') {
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
    if (*ptr == '"') ++ptr;
    _valueString = out;
    _type = JSON_STRING;
    (void)length;
    return ptr;
}

const char* Json::parseNumber(const char* num) {
    double result = 0;
    const char* ptr = num;
    bool negative = false;
    if (*ptr == '-') {
        negative = true;
        ++ptr;
    }
    while (*ptr >= '0' && *ptr <= '9') result = result * 10 + (*ptr++ - '0');
    if (*ptr == '.') {
        double fraction = 0;
        int n = 0;
        ++ptr;
        while (*ptr >= '0' && *ptr <= '9') {
            fraction = fraction * 10 + (*ptr++ - '0');
            ++n;
        }
        result += fraction / pow(10.0, n);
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
            result = result / pow(10.0, exponent);
        else
            result = result * pow(10.0, exponent);
    }
    if (ptr == num) {
        s_error = num;
        return nullptr;
    }
    _type = JSON_NUMBER;
    _valueFloat = (float)result;
    // Truncation toward zero, kept inside int range.
    if (result != result)
        _valueInt = 0;
    else if (result >= 2147483647.0)
        _valueInt = 2147483647;
    else if (result <= -2147483648.0)
        _valueInt = (-2147483647 - 1);
    else
        _valueInt = (int)result;
    return ptr;
}

const char* Json::parseArray(const char* value, int depth) {
    _type = JSON_ARRAY;
    value = skip(value + 1);
    if (*value == ']') return value + 1;
    Json* child = new Json();
    _child = child;
    value = skip(child->parseValue(skip(value), depth + 1));
    if (!value) return nullptr;
    _size = 1;
    while (*value == ',') {
        Json* item = new Json();
        child->_next = item;
        child = item;
        value = skip(child->parseValue(skip(value + 1), depth + 1));
        if (!value) return nullptr;
        ++_size;
    }
    if (*value == ']') return value + 1;
    s_error = value;
    return nullptr;
}

const char* Json::parseObject(const char* value, int depth) {
    _type = JSON_OBJECT;
    value = skip(value + 1);
    if (*value == '}') return value + 1;
    Json* child = nullptr;
    for (;;) {
        Json* item = new Json();
        if (child)
            child->_next = item;
        else
            _child = item;
        child = item;
        if (*value != '"') {
            s_error = value;
            return nullptr;
        }
        value = skip(child->parseString(value));
        child->_name = child->_valueString;
        child->_valueString = nullptr;
        if (*value != ':') {
            s_error = value;
            return nullptr;
        }
        value = skip(child->parseValue(skip(value + 1), depth + 1));
        if (!value) return nullptr;
        ++_size;
        if (*value != ',') break;
        value = skip(value + 1);
    }
    if (*value == '}') return value + 1;
    s_error = value;
    return nullptr;
}

}  // namespace spine
