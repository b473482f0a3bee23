#include "renderer/core/ProgramLib.h"

#include "renderer/core/RendererUtils.h"
#include "renderer/core/ShaderText.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/Program.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

namespace tarvo2d {
namespace renderer {

namespace shader_template {

namespace {

using shader_text::isDigit;
using shader_text::isIdentifierChar;
using shader_text::isSpace;
using shader_text::qualifierAt;

bool startsWith(const std::string& text, size_t at, const char* word, size_t length) {
    return at + length <= text.size() && text.compare(at, length, word, length) == 0;
}

// True at the start of the text or after a non-identifier character, so "xhighp" or "myN" never
// match as a whole word.
bool boundedLeft(const std::string& text, size_t at) {
    return at == 0 || !isIdentifierChar(text[at - 1]);
}

// The end of a precision statement starting at `at` ("precision", white
// space, a qualifier, then anything but a line break up to ';'), or npos.
size_t precisionStatementEnd(const std::string& text, size_t at) {
    static const char kWord[] = "precision";
    constexpr size_t kLength = sizeof kWord - 1;
    if (!startsWith(text, at, kWord, kLength) || !boundedLeft(text, at)) {
        return std::string::npos;
    }
    size_t i = at + kLength;
    const size_t spaceStart = i;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    // At least one white-space character must follow "precision"; "precisionhighp" is not a
    // statement.
    if (i == spaceStart) {
        return std::string::npos;
    }
    const size_t qualifier = qualifierAt(text, i);
    if (qualifier == 0) {
        return std::string::npos;
    }
    // Scans only the rest of the line: "precision highp float;" returns the index just past ';',
    // but a line break before any ';' rejects the match.
    for (i += qualifier; i < text.size(); ++i) {
        if (text[i] == ';') {
            return i + 1;
        }
        if (text[i] == '\n' || text[i] == '\r') {
            break;
        }
    }
    return std::string::npos;
}

// Replaces each whole-identifier `name` in `text` by `value`.
std::string replaceIdentifier(const std::string& text, const std::string& name,
                              const std::string& value) {
    if (name.empty()) {
        return text;
    }
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    size_t at = text.find(name);
    while (at != std::string::npos) {
        const size_t end = at + name.size();
        // A hit must end at the text end or before a non-identifier character: with name "N",
        // "N+NN" gives "4+NN" for value "4".
        const bool bounded = boundedLeft(text, at) && (end == text.size() || !isIdentifierChar(text[end]));
        if (bounded) {
            out.append(text, copied, at - copied);
            out += value;
            copied = end;
            at = text.find(name, end);
        } else {
            // A partial hit moves on by one character, so overlapping candidates are still tried.
            at = text.find(name, at + 1);
        }
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// A run of digits at `i` as a value up to INT32_MAX; false on overflow.
bool parseCount(const std::string& text, size_t& i, int64_t& value, bool& overflow) {
    const size_t start = i;
    value = 0;
    while (i < text.size() && isDigit(text[i])) {
        // Stops accumulating once past INT32_MAX, so a long digit run cannot overflow the int64
        // but still sets `overflow`.
        if (value <= INT32_MAX) {
            value = value * 10 + (text[i] - '0');
        }
        ++i;
    }
    if (value > INT32_MAX) {
        overflow = true;
    }
    // Returns true on overflow too; the caller learns of it only through the flag.
    return i > start;
}

void skipSpaces(const std::string& text, size_t& i) {
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
}

struct Loop {
    size_t end = 0;  // just past "#pragma endFor"
    std::string variable;
    int64_t begin = 0;
    int64_t finish = 0;
    bool overflow = false;
    size_t bodyStart = 0;
    size_t bodyEnd = 0;
};

// Matches "#pragma for VAR in range( B , E )BODY#pragma endFor" at `at`.
bool matchLoop(const std::string& text, size_t at, Loop& loop) {
    static const char kFor[] = "#pragma for ";
    static const char kRange[] = " in range(";
    static const char kEnd[] = "#pragma endFor";
    size_t i = at + sizeof kFor - 1;
    const size_t nameStart = i;
    while (i < text.size() && isIdentifierChar(text[i])) {
        ++i;
    }
    // " in range(" must follow the variable name exactly, with single spaces.
    if (i == nameStart || !startsWith(text, i, kRange, sizeof kRange - 1)) {
        return false;
    }
    loop.variable.assign(text, nameStart, i - nameStart);
    i += sizeof kRange - 1;
    skipSpaces(text, i);
    // One flag is shared by both bounds, so either one overflowing rejects the loop.
    loop.overflow = false;
    if (!parseCount(text, i, loop.begin, loop.overflow)) {
        return false;
    }
    skipSpaces(text, i);
    if (i >= text.size() || text[i] != ',') {
        return false;
    }
    ++i;
    skipSpaces(text, i);
    if (!parseCount(text, i, loop.finish, loop.overflow)) {
        return false;
    }
    skipSpaces(text, i);
    if (i >= text.size() || text[i] != ')') {
        return false;
    }
    loop.bodyStart = i + 1;
    // The body holds at least one character.
    const size_t endAt = text.find(kEnd, loop.bodyStart + 1);
    if (endAt == std::string::npos) {
        return false;
    }
    loop.bodyEnd = endAt;
    loop.end = endAt + sizeof kEnd - 1;
    return true;
}

// The characters that writing every number of [begin, end) takes (both >= 0).
uint64_t digitsInRange(int64_t begin, int64_t end) {
    uint64_t total = 0;
    int64_t decadeEnd = 10;
    // Adds digit counts one decade at a time. For [8, 12): 8 and 9 give 2×1, 10 and 11 give 2×2,
    // total 6.
    for (uint64_t digits = 1; begin < end; ++digits, decadeEnd *= 10) {
        if (begin < decadeEnd) {
            const int64_t stop = std::min(end, decadeEnd);
            total += static_cast<uint64_t>(stop - begin) * digits;
            begin = stop;
        }
    }
    return total;
}

void expandLoop(const std::string& text, const Loop& loop, std::string& out) {
    const int64_t iterations = loop.finish - loop.begin;
    if (loop.overflow || iterations > kMaxUnrollIterations) {
        gfxLog("E/renderer (139): Unroll For Loops Error: begin and end of range must be an int num.\n");
        return;
    }
    // Equal bounds or begin past end give no text; the loop is still consumed.
    if (iterations <= 0) {
        return;
    }
    // Split the body once at each "{VAR}".
    const std::string marker = "{" + loop.variable + "}";
    std::vector<std::pair<size_t, size_t>> pieces;  // literal runs between markers
    size_t literal = 0;
    size_t from = loop.bodyStart;
    for (;;) {
        size_t at = text.find(marker, from);
        // A marker that crosses `bodyEnd` counts as literal text. The final piece is always added,
        // so there is one more piece than there are markers.
        if (at == std::string::npos || at + marker.size() > loop.bodyEnd) {
            pieces.emplace_back(from, loop.bodyEnd - from);
            literal += loop.bodyEnd - from;
            break;
        }
        pieces.emplace_back(from, at - from);
        literal += at - from;
        from = at + marker.size();
    }
    // The cap holds for the text as written out, each marker replaced by its
    // number, and for the whole source: many loops near the limit each must
    // not add up to gigabytes.
    const uint64_t markers = pieces.size() - 1;
    // For body "a{i}b" over range(0, 3): 3×2 literal + 1×3 digits = 9 bytes, written out as
    // "a0ba1ba2b".
    const uint64_t expanded =
        static_cast<uint64_t>(iterations) * literal + markers * digitsInRange(loop.begin, loop.finish);
    // The room is what remains of the cap after the text already written, including earlier loops.
    const size_t room = out.size() < kMaxUnrolledBytes ? kMaxUnrolledBytes - out.size() : 0;
    if (expanded > room) {
        gfxLog("E/renderer (139): Unroll For Loops Error: begin and end of range must be an int num.\n");
        return;
    }
    for (int64_t n = loop.begin; n < loop.finish; ++n) {
        const std::string number = std::to_string(n);
        for (size_t p = 0; p < pieces.size(); ++p) {
            if (p != 0) {
                out += number;
            }
            out.append(text, pieces[p].first, pieces[p].second);
        }
    }
}

}  // namespace

std::string stripPrecision(const std::string& source) {
    std::string statementsRemoved;
    statementsRemoved.reserve(source.size());
    // First pass: drops whole precision statements. A character that starts no statement is
    // copied.
    for (size_t i = 0; i < source.size();) {
        if (source[i] == 'p') {
            const size_t end = precisionStatementEnd(source, i);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        statementsRemoved += source[i++];
    }
    std::string out;
    out.reserve(statementsRemoved.size());
    const std::string& text = statementsRemoved;
    for (size_t i = 0; i < text.size();) {
        if (boundedLeft(text, i)) {
            const size_t length = qualifierAt(text, i);
            // Second pass: a left-bounded qualifier followed by white space is removed along with
            // one space character, so "lowp vec4 c;" becomes "vec4 c;".
            if (length != 0 && i + length < text.size() && isSpace(text[i + length])) {
                i += length + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::string buildDefineBlock(const DefineList& defines) {
    std::string block;
    std::set<std::string> seen;
    // Walks from the last map to the first, so a later map's value wins. With root USE_X=1 and
    // leaf USE_X=0, the block holds "#define USE_X 0".
    for (auto map = defines.rbegin(); map != defines.rend(); ++map) {
        if (*map == nullptr) {
            continue;
        }
        for (const auto& entry : **map) {
            if (!seen.insert(entry.first).second) {
                continue;
            }
            block += "#define ";
            block += entry.first;
            block += ' ';
            // Booleans become 1 or 0; any other type is written through `asUnsignedInt`.
            if (entry.second.getType() == Value::Type::BOOLEAN) {
                block += entry.second.asBool() ? '1' : '0';
            } else {
                block += std::to_string(entry.second.asUnsignedInt());
            }
            block += '\n';
        }
    }
    return block;
}

std::string substituteDefines(const std::string& source, const DefineList& defines) {
    // The value that the define block gives each name decides; only
    // integer values are written into the source.
    std::map<std::string, const Value*> winners;
    for (auto map = defines.rbegin(); map != defines.rend(); ++map) {
        if (*map == nullptr) {
            continue;
        }
        for (const auto& entry : **map) {
            // `emplace` keeps the first entry, so the winner matches the one chosen in
            // `buildDefineBlock`.
            winners.emplace(entry.first, &entry.second);
        }
    }
    std::string text = source;
    for (const auto& winner : winners) {
        const Value::Type type = winner.second->getType();
        if (type != Value::Type::INTEGER && type != Value::Type::UNSIGNED) {
            continue;
        }
        // Skips names that cannot occur, so the source is copied only when there may be a
        // replacement.
        if (text.find(winner.first) == std::string::npos) {
            continue;
        }
        text = replaceIdentifier(text, winner.first, winner.second->asString());
    }
    return text;
}

std::string unrollLoops(const std::string& source) {
    static const char kFor[] = "#pragma for ";
    std::string out;
    size_t copied = 0;
    size_t at = source.find(kFor);
    Loop loop;
    while (at != std::string::npos) {
        if (matchLoop(source, at, loop)) {
            out.append(source, copied, at - copied);
            expandLoop(source, loop, out);
            copied = loop.end;
            at = source.find(kFor, loop.end);
        } else {
            at = source.find(kFor, at + 1);
        }
    }
    // With no loop matched, the source is returned as it is.
    if (copied == 0) {
        return source;
    }
    out.append(source, copied, std::string::npos);
    return out;
}

}  // namespace shader_template

namespace {
// One counter for the whole process, so template ids are unique across every library.
int32_t s_templateIds = 0;
}

ProgramLib::ProgramLib(DeviceGraphics* device, std::vector<Template>& templates)
    : _device(device) {
    safeRetain(_device);
    for (Template& t : templates) {
        define(t.name, t.vert, t.frag, t.defines);
    }
}

ProgramLib::~ProgramLib() {
    // Releases every cached program, then the device retained in the constructor.
    for (auto& entry : _cache) {
        safeRelease(entry.second);
    }
    _cache.clear();
    safeRelease(_device);
}

void ProgramLib::define(const std::string& name, const std::string& vert, const std::string& frag,
                        ValueVector& defines) {
    const uint32_t hash = hashString(name);
    // Templates are keyed by name hash only, so two names with the same hash also count as a
    // duplicate.
    if (_templates.find(hash) != _templates.end()) {
        gfxLog("W/renderer (194): Failed to define shader %s: already exists.\n", name.c_str());
        return;
    }
    Template record;
    record.id = ++s_templateIds;
    record.name = name;
    // Writes a 1-based `_offset` into each map entry of the caller's vector, which is passed by
    // reference, before it is copied into the record.
    for (size_t i = 0; i < defines.size(); ++i) {
        if (defines[i].getType() == Value::Type::MAP) {
            defines[i].asValueMap()["_offset"] = Value(static_cast<int>(i + 1));
        }
    }
    record.vert = shader_template::stripPrecision(vert);
    record.frag = shader_template::stripPrecision(frag);
    record.defines = defines;
    _templates.emplace(hash, std::move(record));
}

const ProgramLib::Template* ProgramLib::getTemplate(uint32_t hashName) const {
    const auto found = _templates.find(hashName);
    return found == _templates.end() ? nullptr : &found->second;
}

Program* ProgramLib::getProgram(uint32_t hashName, uint32_t definesKey, const DefineList& defines) {
    // Combines the name hash and then the defines key into one 32-bit value, which becomes the
    // cache key.
    uint32_t key = 0;
    hashCombine(key, hashName);
    hashCombine(key, definesKey);
    // Returns at once when the requested program is the last one built or missed.
    if (_current != nullptr && _current->getKey() == key) {
        return _current;
    }
    const auto cached = _cache.find(static_cast<uint64_t>(key));
    if (cached != _cache.end()) {
        return cached->second;
    }
    // An unknown template clears `_current`, so a later call cannot return the stale program.
    const auto found = _templates.find(hashName);
    if (found == _templates.end()) {
        _current = nullptr;
        return nullptr;
    }
    const Template& t = found->second;
    // Defines are substituted before loops are unrolled, so "range(0, COUNT)" with COUNT=4 becomes
    // "range(0, 4)" in time to be matched.
    const std::string block = shader_template::buildDefineBlock(defines) + "\n";
    const std::string vert =
        block + shader_template::unrollLoops(shader_template::substituteDefines(t.vert, defines));
    const std::string frag =
        block + shader_template::unrollLoops(shader_template::substituteDefines(t.frag, defines));
    Program* program = new Program();
    program->init(_device, vert.c_str(), frag.c_str());
    program->link();
    program->setKey(key);
    // The cache owns the new program until the destructor releases it.
    _cache.emplace(static_cast<uint64_t>(key), program);
    _current = program;
    return program;
}

}  // namespace renderer
}  // namespace tarvo2d
