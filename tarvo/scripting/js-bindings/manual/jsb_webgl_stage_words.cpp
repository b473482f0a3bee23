// The scan of a shader source for words of the other stage. It follows the
// preprocessor's conditionals as GLSL ES 1.00 has them, so a source shared by
// both stages through #ifdef passes; whatever it cannot decide counts as kept,
// so a word that may reach GL's compiler always counts. A linear scan:
// nesting, expression depth and macro expansion are bounded.
#include "scripting/js-bindings/manual/jsb_webgl_manual.h"

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo2d {
namespace webgl {

namespace {

// Conditionals nested deeper than this are undecided.
constexpr size_t kMaxNesting = 64;
// Nesting of parentheses and unary operators in an #if expression, and of
// macros expanding into macros.
constexpr int kMaxExpressionDepth = 64;
// Tokens all #if expressions of one source may take (with their macro
// expansions) beyond the source's own size; past it they are undecided.
constexpr size_t kExpansionAllowance = size_t{1} << 16;

bool isIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentifierChar(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// Length of the line end at text[i] ("\r\n" is one; so are a lone '\r' and
// '\n'), else 0.
size_t newlineAt(const std::string& text, size_t i) {
    if (text[i] == '\n') {
        return 1;
    }
    if (text[i] == '\r') {
        return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    }
    return 0;
}

bool commentAt(const std::string& text, size_t i) {
    return text[i] == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*');
}

// Skips the comment at text[i] (see commentAt): "//" up to its line end,
// which stays; "/*" past its end, or to the end of text, adding the line
// ends inside to *lines.
size_t skipComment(const std::string& text, size_t i, int* lines) {
    const size_t n = text.size();
    if (text[i + 1] == '/') {
        while (i < n && newlineAt(text, i) == 0) {
            ++i;
        }
        return i;
    }
    i += 2;
    while (i < n && !(text[i] == '*' && i + 1 < n && text[i + 1] == '/')) {
        const size_t newline = newlineAt(text, i);
        *lines += newline != 0 ? 1 : 0;
        i += newline != 0 ? newline : 1;
    }
    return i < n ? i + 2 : n;
}

// Whether the scan knows a line is compiled: kOff (switched off for sure),
// kOn (kept for sure), kMaybe (undecided, counts as kept). Also the value of
// a condition.
enum Keep { kOff, kOn, kMaybe };

struct Token {
    enum Kind { kName, kNumber, kPunct, kUnknownValue };
    Kind kind;
    std::string text;
    int level;  // of a binary operator (levelOf), else -1
};

int levelOf(const std::string& op);

std::vector<Token> tokenize(const std::string& text, size_t i) {
    static const char* const kPairs[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||"};
    std::vector<Token> tokens;
    const size_t n = text.size();
    while (i < n) {
        const size_t start = i;
        const char c = text[i];
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (isIdentifierStart(c)) {
            while (i < n && isIdentifierChar(text[i])) {
                ++i;
            }
            tokens.push_back({Token::kName, text.substr(start, i - start), -1});
            continue;
        }
        if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(text[i + 1]))) {
            while (i < n && (isIdentifierChar(text[i]) || text[i] == '.')) {
                ++i;
            }
            tokens.push_back({Token::kNumber, text.substr(start, i - start), -1});
            continue;
        }
        size_t length = 1;
        for (const char* pair : kPairs) {
            if (i + 1 < n && text[i] == pair[0] && text[i + 1] == pair[1]) {
                length = 2;
            }
        }
        const std::string op = text.substr(start, length);
        tokens.push_back({Token::kPunct, op, levelOf(op)});
        i += length;
    }
    return tokens;
}

// An #if value: a 32-bit integer, or unknown.
struct Value {
    bool known;
    int64_t v;
};

const Value kUnknown = {false, 0};

Value known(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        return kUnknown;  // compilers differ past 32 bits
    }
    return {true, v};
}

// An integer constant: decimal, octal (leading 0) or hex (0x); anything else
// (a suffix, a fraction, too large) is unknown.
Value number(const std::string& text) {
    size_t i = 0;
    int base = 10;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (text[0] == '0') {
        base = 8;
    }
    if (i == text.size()) {
        return kUnknown;
    }
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = 0;
        if (isDigit(c)) {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return kUnknown;
        }
        if (digit >= base) {
            return kUnknown;
        }
        value = value * base + digit;
        if (value > std::numeric_limits<int32_t>::max()) {
            return kUnknown;
        }
    }
    return {true, value};
}

// Binary operators by precedence level, loosest first (C's order).
int levelOf(const std::string& op) {
    static const char* const kLevels[][3] = {
        {"||", nullptr, nullptr}, {"&&", nullptr, nullptr}, {"|", nullptr, nullptr}, {"^", nullptr, nullptr},
        {"&", nullptr, nullptr},  {"==", "!=", nullptr},    {"<", ">", nullptr},     {"<<", ">>", nullptr},
        {"+", "-", nullptr},      {"*", "/", "%"},
    };
    for (int level = 0; level < 10; ++level) {
        for (int k = 0; k < 3; ++k) {
            if (kLevels[level][k] != nullptr && op == kLevels[level][k]) {
                return level;
            }
        }
    }
    // "<=" and ">=" share the level of "<".
    return op == "<=" || op == ">=" ? 6 : -1;
}
constexpr int kUnaryLevel = 10;

Value apply(const std::string& op, Value a, Value b) {
    // && and || know their answer from one known side.
    if (op == "||") {
        if ((a.known && a.v != 0) || (b.known && b.v != 0)) {
            return {true, 1};
        }
        return a.known && b.known ? Value{true, 0} : kUnknown;
    }
    if (op == "&&") {
        if ((a.known && a.v == 0) || (b.known && b.v == 0)) {
            return {true, 0};
        }
        return a.known && b.known ? Value{true, 1} : kUnknown;
    }
    if (!a.known || !b.known) {
        return kUnknown;
    }
    const int64_t x = a.v;
    const int64_t y = b.v;
    if (op == "*") return known(x * y);
    if (op == "/") return y != 0 ? known(x / y) : kUnknown;
    if (op == "%") return y != 0 ? known(x % y) : kUnknown;
    if (op == "+") return known(x + y);
    if (op == "-") return known(x - y);
    if (op == "<<" || op == ">>") {
        if (x < 0 || y < 0 || y >= 32) {
            return kUnknown;
        }
        return known(op == "<<" ? x << y : x >> y);
    }
    if (op == "<") return {true, x < y ? 1 : 0};
    if (op == ">") return {true, x > y ? 1 : 0};
    if (op == "<=") return {true, x <= y ? 1 : 0};
    if (op == ">=") return {true, x >= y ? 1 : 0};
    if (op == "==") return {true, x == y ? 1 : 0};
    if (op == "!=") return {true, x != y ? 1 : 0};
    if (op == "&") return {true, x & y};
    if (op == "^") return {true, x ^ y};
    if (op == "|") return {true, x | y};
    return kUnknown;
}

// Recursive descent over an expanded #if expression (no names left).
// Recursion grows only with parentheses and unary operators, bounded.
class Expression {
public:
    explicit Expression(const std::vector<Token>& tokens) : _tokens(tokens) {}

    // False on a syntax error or past the depth bound.
    bool evaluate(Value* value) {
        *value = binary(0);
        return !_failed && _pos == _tokens.size();
    }

private:
    Value binary(int level) {
        if (level == kUnaryLevel) {
            return unary();
        }
        Value left = binary(level + 1);
        while (!_failed && _pos < _tokens.size() && _tokens[_pos].level == level) {
            const std::string& op = _tokens[_pos++].text;
            const Value right = binary(level + 1);
            left = apply(op, left, right);
        }
        return left;
    }

    Value unary() {
        if (_failed || _pos >= _tokens.size() || _depth >= kMaxExpressionDepth) {
            _failed = true;
            return kUnknown;
        }
        ++_depth;
        const Value value = primary();
        --_depth;
        return value;
    }

    Value primary() {
        const Token& token = _tokens[_pos++];
        switch (token.kind) {
            case Token::kNumber:
                return number(token.text);
            case Token::kUnknownValue:
                return kUnknown;
            case Token::kName:
                break;
            case Token::kPunct: {
                const std::string& op = token.text;
                if (op == "(") {
                    const Value value = binary(0);
                    if (_pos >= _tokens.size() || _tokens[_pos].text != ")") {
                        _failed = true;
                        return kUnknown;
                    }
                    ++_pos;
                    return value;
                }
                if (op == "+" || op == "-" || op == "~" || op == "!") {
                    const Value operand = unary();
                    if (!operand.known) {
                        return kUnknown;
                    }
                    if (op == "+") return operand;
                    if (op == "-") return known(-operand.v);
                    if (op == "~") return {true, ~operand.v};
                    return {true, operand.v == 0 ? 1 : 0};
                }
                break;
            }
        }
        _failed = true;
        return kUnknown;
    }

    const std::vector<Token>& _tokens;
    size_t _pos = 0;
    int _depth = 0;
    bool _failed = false;
};

struct Macro {
    enum Kind { kObject, kFunction, kUndecided };  // kUndecided: maybe defined
    Kind kind;
    std::vector<Token> body;  // of an object-like macro
};

// Names whose definition belongs to the compiler. GL's desktop compiler,
// which compiles the source in the end, defines them otherwise than GLSL ES
// does (GL_ES, __VERSION__, GL_FRAGMENT_PRECISION_HIGH, extension names), so
// the scan does not decide on them.
bool compilerName(const std::string& name) {
    return name.compare(0, 3, "GL_") == 0 || name.find("__") != std::string::npos;
}

class StageScan {
public:
    StageScan(const std::string& text, const char* const* words, size_t wordCount)
        : _text(text),
          _words(words),
          _wordCount(wordCount),
          _budget(text.size() + kExpansionAllowance),
          _lineKnown(text.find('\r') == std::string::npos) {}

    // Scans the text; conditionals are followed up to the line reaching
    // text[followUntil], every later line counts.
    bool run(size_t followUntil, std::string* word, int* wordLine) {
        const std::string& text = _text;
        const size_t n = text.size();
        bool following = true;
        std::string directive;
        int line = 1;
        size_t i = 0;
        while (i < n) {
            // One line, comments included (a block comment may hold line ends).
            const size_t begin = i;
            int lines = 0;
            while (i < n && (isBlank(text[i]) || commentAt(text, i))) {
                i = isBlank(text[i]) ? i + 1 : skipComment(text, i, &lines);
            }
            const bool isDirective = i < n && text[i] == '#';
            const int directiveLine = line + lines;
            const int linesBefore = lines;
            directive.clear();
            if (isDirective) {
                ++i;
            }
            while (i < n && newlineAt(text, i) == 0) {
                const bool comment = commentAt(text, i);
                if (isDirective) {
                    directive += comment ? ' ' : text[i];
                }
                i = comment ? skipComment(text, i, &lines) : i + 1;
            }
            const Keep keep = following ? current() : kMaybe;
            if (keep != kOff && findWord(begin, i, line, word, wordLine)) {
                return true;
            }
            if (isDirective && following) {
                runDirective(directive, keep, lines == linesBefore ? directiveLine : -1);
            }
            if (followUntil != std::string::npos && i >= followUntil) {
                following = false;
            }
            line += lines;
            if (i < n) {
                i += newlineAt(text, i);
                ++line;
            }
        }
        return false;
    }

private:
    struct Frame {
        Keep parent;     // of the lines around the conditional
        Keep branch;     // of the lines of the current branch
        bool taken;      // a branch before this one is taken for sure
        bool undecided;  // a branch before this one may be taken
    };

    Keep current() const {
        if (_overflow > 0) {
            return _overflowKeep;
        }
        return _frames.empty() ? kOn : _frames.back().branch;
    }

    // Words of the other stage in text[begin, end), outside comments.
    bool findWord(size_t begin, size_t end, int line, std::string* word, int* wordLine) const {
        const std::string& text = _text;
        size_t i = begin;
        while (i < end) {
            const char c = text[i];
            const size_t newline = newlineAt(text, i);
            if (newline != 0) {
                ++line;
                i += newline;
            } else if (commentAt(text, i)) {
                i = skipComment(text, i, &line);
            } else if (isIdentifierStart(c)) {
                const size_t start = i;
                while (i < end && isIdentifierChar(text[i])) {
                    ++i;
                }
                const size_t length = i - start;
                for (size_t k = 0; k < _wordCount; ++k) {
                    if (std::char_traits<char>::length(_words[k]) == length &&
                        text.compare(start, length, _words[k]) == 0) {
                        *word = _words[k];
                        *wordLine = line;
                        return true;
                    }
                }
            } else if (isDigit(c)) {
                // A number with its suffix or exponent letters (1e5, 0x1F) is no word.
                while (i < end && (isIdentifierChar(text[i]) || text[i] == '.')) {
                    ++i;
                }
            } else {
                ++i;
            }
        }
        return false;
    }

    // One directive: `text` follows the '#', comments made spaces; `keep` is
    // its line's; `line` its line number, -1 when it spans lines.
    void runDirective(const std::string& text, Keep keep, int line) {
        size_t i = 0;
        while (i < text.size() && isBlank(text[i])) {
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && isIdentifierChar(text[i])) {
            ++i;
        }
        const std::string name = text.substr(start, i - start);
        if (name == "if" || name == "ifdef" || name == "ifndef") {
            if (_overflow > 0 || _frames.size() >= kMaxNesting) {
                // Lines inside an off branch stay off however deep.
                _overflowKeep = _overflow > 0 ? _overflowKeep : (keep == kOff ? kOff : kMaybe);
                ++_overflow;
                return;
            }
            Frame frame = {keep, kOff, false, false};
            enter(&frame, keep == kOff ? kOff : condition(name, text, i, line));
            _frames.push_back(frame);
        } else if (name == "elif" || name == "else") {
            if (_overflow > 0 || _frames.empty()) {
                return;
            }
            Frame& frame = _frames.back();
            if (frame.parent == kOff || frame.taken) {
                frame.branch = kOff;
                return;
            }
            enter(&frame, name == "else" ? kOn : condition("if", text, i, line));
        } else if (name == "endif") {
            if (_overflow > 0) {
                --_overflow;
            } else if (!_frames.empty()) {
                _frames.pop_back();
            }
        } else if (keep == kOff) {
            return;
        } else if (name == "define" || name == "undef") {
            while (i < text.size() && isBlank(text[i])) {
                ++i;
            }
            const size_t nameStart = i;
            while (i < text.size() && isIdentifierChar(text[i])) {
                ++i;
            }
            const std::string macro = text.substr(nameStart, i - nameStart);
            if (macro.empty() || !isIdentifierStart(macro[0]) || macro.compare(0, 3, "GL_") == 0 ||
                macro == "__LINE__" || macro == "__FILE__" || macro == "__VERSION__") {
                return;  // malformed or the compiler's own: refused by compilers
            }
            if (keep == kMaybe) {
                _macros[macro] = Macro{Macro::kUndecided, {}};
            } else if (name == "undef") {
                _macros.erase(macro);
            } else if (i < text.size() && text[i] == '(') {
                _macros[macro] = Macro{Macro::kFunction, {}};
            } else {
                _macros[macro] = Macro{Macro::kObject, tokenize(text, i)};
            }
        } else if (name == "line") {
            _lineKnown = false;
            _fileKnown = false;
        }
    }

    // Enters the next branch of `frame`, whose condition is `value`.
    static void enter(Frame* frame, Keep value) {
        Keep branch = value;
        if (frame->undecided) {
            branch = value == kOff ? kOff : kMaybe;  // an earlier branch may be the one taken
        }
        frame->taken = frame->taken || branch == kOn;
        frame->undecided = frame->undecided || value == kMaybe;
        frame->branch = branch == kOff ? kOff : (frame->parent == kMaybe ? kMaybe : branch);
    }

    // The condition of #if/#elif (`kind` "if"), #ifdef or #ifndef, whose
    // operands start at text[i].
    Keep condition(const std::string& kind, const std::string& text, size_t i, int line) {
        const std::vector<Token> tokens = tokenize(text, i);
        if (kind != "if") {
            if (tokens.empty() || tokens[0].kind != Token::kName) {
                return kMaybe;
            }
            const Keep defined = definedState(tokens[0].text);
            return kind == "ifdef" || defined == kMaybe ? defined : (defined == kOn ? kOff : kOn);
        }
        std::vector<Token> expanded;
        std::vector<const std::string*> expanding;
        if (!expand(tokens, true, line, &expanded, &expanding)) {
            return kMaybe;
        }
        Expression expression(expanded);
        Value value = kUnknown;
        if (!expression.evaluate(&value) || !value.known) {
            return kMaybe;
        }
        return value.v != 0 ? kOn : kOff;
    }

    Keep definedState(const std::string& name) const {
        const auto found = _macros.find(name);
        if (found != _macros.end()) {
            return found->second.kind == Macro::kUndecided ? kMaybe : kOn;
        }
        if (name == "__LINE__" || name == "__FILE__" || name == "__VERSION__") {
            return kOn;
        }
        return compilerName(name) ? kMaybe : kOff;
    }

    // Appends `tokens` to `out` with `defined` answered (at the top level
    // only) and object-like macros replaced by their bodies, token by token,
    // as the preprocessor does; a name with no value known becomes an
    // unknown value. False on a malformed `defined` or past the budget.
    bool expand(const std::vector<Token>& tokens, bool top, int line, std::vector<Token>* out,
                std::vector<const std::string*>* expanding) {
        for (size_t k = 0; k < tokens.size(); ++k) {
            if (_budget == 0) {
                return false;
            }
            --_budget;
            const Token& token = tokens[k];
            if (token.kind != Token::kName) {
                out->push_back(token);
                continue;
            }
            if (token.text == "defined") {
                if (!top) {
                    return false;  // `defined` made by a macro: compilers differ
                }
                size_t m = k + 1;
                const bool parenthesised = m < tokens.size() && tokens[m].text == "(";
                m += parenthesised ? 1 : 0;
                if (m >= tokens.size() || tokens[m].kind != Token::kName) {
                    return false;
                }
                const Keep defined = definedState(tokens[m].text);
                ++m;
                if (parenthesised) {
                    if (m >= tokens.size() || tokens[m].text != ")") {
                        return false;
                    }
                    ++m;
                }
                out->push_back(defined == kMaybe ? Token{Token::kUnknownValue, std::string(), -1}
                                                 : Token{Token::kNumber, defined == kOn ? "1" : "0", -1});
                k = m - 1;
                continue;
            }
            const auto found = _macros.find(token.text);
            if (found != _macros.end()) {
                bool cycle = false;
                for (const std::string* name : *expanding) {
                    cycle = cycle || *name == found->first;
                }
                if (found->second.kind == Macro::kObject && !cycle &&
                    expanding->size() < static_cast<size_t>(kMaxExpressionDepth)) {
                    expanding->push_back(&found->first);
                    const bool ok = expand(found->second.body, false, line, out, expanding);
                    expanding->pop_back();
                    if (!ok) {
                        return false;
                    }
                    continue;
                }
            } else if (token.text == "__LINE__" && _lineKnown && line >= 0) {
                out->push_back({Token::kNumber, std::to_string(line), -1});
                continue;
            } else if (token.text == "__FILE__" && _fileKnown) {
                out->push_back({Token::kNumber, "0", -1});
                continue;
            }
            // A function-like or undecided macro, a cycle, a name that is no
            // macro or the compiler's own.
            out->push_back({Token::kUnknownValue, std::string(), -1});
        }
        return true;
    }

    const std::string& _text;
    const char* const* _words;
    size_t _wordCount;
    size_t _budget;
    bool _lineKnown;  // __LINE__ (lines end alike for every compiler, no #line)
    bool _fileKnown = true;
    std::unordered_map<std::string, Macro> _macros;
    std::vector<Frame> _frames;
    size_t _overflow = 0;  // conditionals open past kMaxNesting
    Keep _overflowKeep = kMaybe;
};

// `text` with every backslash that ends a line (blanks may follow it) and its
// line end taken out, as a desktop compiler joins lines; the line ends taken
// out come back after the joined line, so later lines keep their numbers.
// Sets *firstIn and *firstOut to the place of the first join in `text` and in
// the result, npos when there is none.
std::string joinLines(const std::string& text, size_t* firstIn, size_t* firstOut) {
    std::string out;
    *firstIn = std::string::npos;
    *firstOut = std::string::npos;
    size_t pending = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\\') {
            size_t j = i + 1;
            while (j < text.size() && isBlank(text[j])) {
                ++j;
            }
            const size_t newline = j < text.size() ? newlineAt(text, j) : 0;
            if (newline != 0) {
                if (*firstIn == std::string::npos) {
                    *firstIn = i;
                    *firstOut = out.size();
                    out.reserve(text.size());
                }
                ++pending;
                i = j + newline;
                continue;
            }
        } else if (pending != 0 && newlineAt(text, i) != 0) {
            out.append(pending, '\n');
            pending = 0;
        }
        out.push_back(text[i]);
        ++i;
    }
    out.append(pending, '\n');
    return out;
}

bool scanStage(const std::string& source, const char* const* words, size_t wordCount, std::string* word, int* line) {
    // GLSL ES joins no lines; GL's desktop compiler joins a line ending in a
    // backslash to the next one. A word counts when it may be kept in either
    // reading; from the first join on, every line counts in both.
    if (source.find('\\') == std::string::npos) {
        return StageScan(source, words, wordCount).run(std::string::npos, word, line);
    }
    size_t firstIn = std::string::npos;
    size_t firstOut = std::string::npos;
    const std::string joined = joinLines(source, &firstIn, &firstOut);
    if (StageScan(source, words, wordCount).run(firstIn, word, line)) {
        return true;
    }
    return firstIn != std::string::npos && StageScan(joined, words, wordCount).run(firstOut, word, line);
}

}  // namespace

bool findOtherStageWord(GLenum shaderType, const std::string& source, std::string* word, int* line) {
    static const char* const kFragmentOnly[] = {"gl_FragColor", "gl_FragData",   "gl_FragCoord",
                                                "gl_FrontFacing", "gl_PointCoord", "discard"};
    static const char* const kVertexOnly[] = {"gl_Position", "gl_PointSize", "attribute"};
    if (shaderType == GL_VERTEX_SHADER) {
        return scanStage(source, kFragmentOnly, sizeof(kFragmentOnly) / sizeof(kFragmentOnly[0]), word, line);
    }
    if (shaderType == GL_FRAGMENT_SHADER) {
        return scanStage(source, kVertexOnly, sizeof(kVertexOnly) / sizeof(kVertexOnly[0]), word, line);
    }
    return false;
}

}  // namespace webgl
}  // namespace tarvo2d
