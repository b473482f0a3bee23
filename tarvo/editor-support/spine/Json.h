// spine::Json: the small JSON parser behind the skeleton JSON reader. Builds a
// tree of nodes; a node owns its children, its string value and its key.
// Nesting deeper than kMaxDepth fails the parse. Thread: main thread only.
#pragma once

namespace spine {

class Json {
public:
    static const int JSON_FALSE = 0, JSON_TRUE = 1, JSON_NULL = 2, JSON_NUMBER = 3, JSON_STRING = 4, JSON_ARRAY = 5,
                     JSON_OBJECT = 6;
    static const int kMaxDepth = 256;

    /// Parses one value from zero-terminated text (text after the value is ignored). Check getError()
    /// through parseFailed() to learn whether it parsed.
    explicit Json(const char* value);
    ~Json();
    Json(const Json&) = delete;
    Json& operator=(const Json&) = delete;

    static Json* getItem(Json* object, const char* key);
    static const char* getString(Json* object, const char* key, const char* defaultValue);
    static float getFloat(Json* object, const char* key, float defaultValue);
    static int getInt(Json* object, const char* key, int defaultValue);
    static bool getBoolean(Json* object, const char* key, bool defaultValue);
    /// Position in the last text where parsing failed (never reset by a successful parse).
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
    Json();
    const char* parseValue(const char* value, int depth);
    const char* parseString(const char* str);
    const char* parseNumber(const char* num);
    const char* parseArray(const char* value, int depth);
    const char* parseObject(const char* value, int depth);
    bool _failed;
};

}  // namespace spine
