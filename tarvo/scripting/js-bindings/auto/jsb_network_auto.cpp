/*
 * Exposes the native downloader to script as the class Downloader in the jsb namespace. The
 * constructor makes the native object from no argument or from one hints object and attaches it to
 * the new script object. setOnTaskProgress stores a progress callback built from a script
 * function, and the finalizer row handles the native when the script object goes.
 * register_all_network fetches the jsb namespace object, defines the class there, then releases
 * its reference to that object.
 */
#include "scripting/js-bindings/auto/jsb_network_auto.h"

#include "network/Downloader.h"
#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_network_manual.h"

using tarvo2d::network::Downloader;
using tarvo2d::network::DownloaderHints;

// Both start null and are filled in by defineClass through their addresses when
// js_register_network_Downloader runs.
se::Object* jsb_tarvo2d_network_Downloader_proto = nullptr;
se::ScriptClass* jsb_tarvo2d_network_Downloader_class = nullptr;

namespace {

// new jsb.Downloader() or new jsb.Downloader(hints).
bool js_network_Downloader_constructor(se::CallState& s) {
    se::Object* self = s.thisObject();
    const se::ValueList& args = s.args();
    Downloader* native = nullptr;
    if (args.empty()) {
        native = new Downloader();
    } else if (args.size() == 1) {
        DownloaderHints hints;
        // A hints value that fails to convert leaves native null, so it takes the same error path
        // as a wrong count.
        if (seval_to_DownloaderHints(args[0], &hints)) {
            native = new Downloader(hints);
        }
    }
    // Reached with any count above one, or with one argument that would not convert; the message
    // reports the count in both cases, e.g. 1 for bad hints.
    if (native == nullptr || self == nullptr) {
        delete native;
        SE_REPORT_ERROR("wrong number of arguments: %d", static_cast<int>(args.size()));
        return false;
    }
    self->setPrivateData(native);
    se::NonRefObjectMap::emplace(native, true);
    return true;
}

bool js_network_Downloader_setOnTaskProgress(se::CallState& s) {
    const auto site = SE_BIND_SITE(js_network_Downloader_setOnTaskProgress);
    Downloader* self = se::bind::nativeThis<Downloader>(s, site);
    if (self == nullptr) {
        return false;
    }
    if (s.args().size() != 1) {
        se::bind::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    // Each call replaces the earlier callback; the callback is built from both this script object
    // and the given function.
    self->onTaskProgress = jsb_network::progressCallback(s.thisObject(), s.args()[0]);
    return true;
}

const se::bind::Member kDownloaderMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_network_Downloader_constructor, jsb_tarvo2d_network_Downloader_class),
    SE_ROW_FUNC("setOnTaskProgress", js_network_Downloader_setOnTaskProgress),
    SE_ROW_FINALIZER(js_tarvo2d_network_Downloader_finalize, Downloader),
};

}  // namespace

bool js_register_network_Downloader(se::Object* ns) {
    return se::bind::defineClass<Downloader>("Downloader", ns, nullptr, kDownloaderMembers,
                                             &jsb_tarvo2d_network_Downloader_class,
                                             &jsb_tarvo2d_network_Downloader_proto);
}

bool register_all_network(se::Object* global) {
    se::Object* jsb = se::bind::namespaceObject(global, "jsb");
    js_register_network_Downloader(jsb);
    jsb->decRef();
    return true;
}
