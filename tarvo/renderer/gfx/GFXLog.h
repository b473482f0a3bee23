// Tagged renderer log lines ("W/renderer (352): ...") of the graphics device
// layer. The text is written as given (it carries its own newline) to
// standard output through the engine log, so an installed log sink sees it.
// Threads: any.
#pragma once

namespace tarvo2d {
namespace renderer {

void gfxLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace renderer
}  // namespace tarvo2d
