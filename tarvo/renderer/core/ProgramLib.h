// Program library: named shader templates specialised by defines into
// linked programs, cached by (template name hash, defines key).
//
// A template's sources lose their precision statements and qualifiers when
// defined. A specialisation puts a `#define` block in front of each source,
// writes integer define values in place of their names, and unrolls
// `#pragma for VAR in range(BEGIN, END) ... #pragma endFor` loops. All text
// work is done by hand-written scanners (linear, no recursion), never by
// regular expressions, so hostile or very large templates cannot blow the
// stack; names are replaced only where they stand as whole identifiers.
//
// Ownership: the library retains the device and every cached program.
// Threads: main (GL context) thread only.
#pragma once

#include "base/Value.h"
#include "renderer/core/Pass.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo2d {
namespace renderer {

class DeviceGraphics;
class Program;

// The text steps of a specialisation, public for tests.
namespace shader_template {

// Loops expand to nothing past this many iterations, or when the unrolled
// text would pass this many bytes.
constexpr int64_t kMaxUnrollIterations = 4096;
constexpr size_t kMaxUnrolledBytes = 16u << 20;

// Removes "precision <lowp|mediump|highp> ...;" statements (up to the first
// ';' on the line) and then each qualifier word with the white-space
// character after it.
std::string stripPrecision(const std::string& source);
// The "#define NAME VALUE\n" lines of the list, walked from its last map to
// its first (each in name order), the first occurrence of a name winning.
std::string buildDefineBlock(const DefineList& defines);
// Replaces every whole-identifier occurrence of each integer-valued define
// name (first occurrence from the list's end wins) by its decimal value.
std::string substituteDefines(const std::string& source, const DefineList& defines);
// Unrolls every loop pragma, left to right (loops do not nest).
std::string unrollLoops(const std::string& source);

}  // namespace shader_template

class ProgramLib {
public:
    struct Template {
        int32_t id = 0;
        std::string name;
        std::string vert;
        std::string frag;
        ValueVector defines;
    };

    // Retains `device` and defines each template in order.
    ProgramLib(DeviceGraphics* device, std::vector<Template>& templates);
    ~ProgramLib();
    ProgramLib(const ProgramLib&) = delete;
    ProgramLib& operator=(const ProgramLib&) = delete;

    // Registers a template; a name already defined logs and keeps the first.
    void define(const std::string& name, const std::string& vert, const std::string& frag,
                ValueVector& defines);
    // The program of template `hashName` specialised by `defines` (root map
    // first), built and cached on first use; null for an unknown template.
    Program* getProgram(uint32_t hashName, uint32_t definesKey, const DefineList& defines);

    const Template* getTemplate(uint32_t hashName) const;
    size_t getCacheSize() const { return _cache.size(); }

private:
    DeviceGraphics* _device = nullptr;
    std::unordered_map<uint32_t, Template> _templates;
    std::unordered_map<uint64_t, Program*> _cache;
    Program* _current = nullptr;
};

}  // namespace renderer
}  // namespace tarvo2d
