// Linux forms of the window's OS calls: GL entry points come from GLX through
// GLFW.
#include "platform/AppWindowPlatform.h"

#include <GLFW/glfw3.h>

#ifdef TARVO_SANITIZE
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

namespace tarvo2d {
namespace appwindow_platform {

void* getGLProcAddress(const char* name) { return reinterpret_cast<void*>(glfwGetProcAddress(name)); }

#ifdef TARVO_SANITIZE
namespace {
// Marks the GL driver's libraries loaded at this point (the DRI driver and
// the LLVM it compiles shaders with) as never unloaded. The driver keeps a
// few blocks for the life of the process; when its library is gone by the
// time LeakSanitizer reports at exit, the report has no module name to
// suppress them by (tests/lsan.supp names these libraries).
int pinDriverLibrary(struct dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name != nullptr && (strstr(name, "_dri.so") != nullptr || strstr(name, "libLLVM") != nullptr)) {
        dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return 0;
}
}  // namespace

void keepGLDriverLoaded() { dl_iterate_phdr(pinDriverLibrary, nullptr); }
#else
void keepGLDriverLoaded() {}
#endif

}  // namespace appwindow_platform
}  // namespace tarvo2d
