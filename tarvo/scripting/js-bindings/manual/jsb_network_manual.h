// The hand-written members of jsb.Downloader, and the downloader behind
// jsb.loadImage of http and https URLs.
//
// Each task a script creates roots its downloader's script object until the
// task's success or error is reported (so a downloader nobody references
// still reports). Handlers are called with the downloader as `this`; a
// handler that throws has its exception cleared.
//
// Needs: network/Downloader, scripting/js-bindings/manual/jsb_image.
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo2d {
namespace network {
class DownloadTask;
}  // namespace network
}  // namespace tarvo2d

bool register_all_network_manual(se::Object* global);

namespace jsb_network {

// The progress callback for a handler argument; a non-function gives an
// empty callback (clears the handler).
std::function<void(const tarvo2d::network::DownloadTask&, int64_t, int64_t, int64_t)> progressCallback(
    se::Object* thisObject, const se::Value& function);

// Marks a create call in progress (its synchronous refusals unroot nothing).
void setCreating(bool creating);

}  // namespace jsb_network
