// Binding tables of the middleware module (see the header).
#include "scripting/js-bindings/auto/jsb_tarvo2dx_editor_support_auto.h"

#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/MiddlewareTypes.h"
#include "renderer/gfx/Texture2D.h"
#include "scripting/js-bindings/jswrapper/HeldFunction.h"
#include "scripting/js-bindings/manual/jsb_binding.h"
#include "scripting/js-bindings/manual/jsb_renderer_helpers.h"

#include <memory>

using tarvo2d::middleware::MiddlewareManager;
using MiddlewareTexture = tarvo2d::middleware::Texture2D;
using se::bind::Site;

// Class record of middleware.MiddlewareManager. It stays null until
// register_all_tarvo2dx_editor_support passes its address to defineLazyClass. The constructor row
// and getInstance both wrap managers with it.
se::ScriptClass* jsb_tarvo2d_middleware_MiddlewareManager_class = nullptr;
// Class record of middleware.Texture2D. It is filled the same way, through the address given to
// defineLazyClass at registration.
se::ScriptClass* jsb_tarvo2d_middleware_Texture2D_class = nullptr;

namespace {

// ---- MiddlewareManager ----

bool inPass(MiddlewareManager* manager, const Site& site) {
    // Both passes count: a manager that is updating or rendering is refused by every caller. The
    // log line names the binding that was refused, from the site's name and line. The return value
    // only tells the caller to stop; each caller decides what the script sees.
    if (manager->isRendering() || manager->isUpdating()) {
        se::logError("E/jswrapper (%d): %s : the manager is in its update or render pass\n", site.line, site.name);
        return true;
    }
    return false;
}

// `new middleware.MiddlewareManager()` builds a detached manager, apart from the singleton. It
// records the pointer in NonRefObjectMap, and the finalizer uses that record to decide whether it
// owns the manager.
bool js_tarvo2dx_editor_support_MiddlewareManager_constructor(se::CallState& s) {
    MiddlewareManager* manager = MiddlewareManager::createDetached();
    s.thisObject()->setPrivateData(manager);
    se::NonRefObjectMap::emplace(manager, true);
    return true;
}

// The finalizer destroys a manager only if its pointer is found in NonRefObjectMap, which the
// constructor fills. Erasing the entry before destroying means a second lookup of the same pointer
// finds nothing.
bool js_tarvo2d_middleware_MiddlewareManager_finalize(se::CallState& s) {
    void* ptr = s.nativeThisObject();
    auto it = se::NonRefObjectMap::find(ptr);
    if (it != se::NonRefObjectMap::end()) {
        se::NonRefObjectMap::erase(it);
        MiddlewareManager::destroyDetached(static_cast<MiddlewareManager*>(ptr));
    }
    return true;
}

// Shared body of render and update. kRender is fixed at compile time and picks the pass. The
// script argument goes to the lambda as a float dt.
template <bool kRender>
bool managerPass(se::CallState& s, const Site& site) {
    MiddlewareManager* self = se::bind::nativeThis<MiddlewareManager>(s, site);
    if (self == nullptr) {
        return false;
    }
    return se::bind::invoke<void, float>(s, site, [self, &site](float dt) {
        // A nested call from inside a pass only logs. The lambda returns without running the pass,
        // so the script call is not failed.
        if (inPass(self, site)) {
            return;
        }
        if (kRender) {
            self->render(dt);
        } else {
            self->update(dt);
        }
    }, std::tuple<>{});
}

bool js_tarvo2dx_editor_support_MiddlewareManager_render(se::CallState& s) {
    return managerPass<true>(s, SE_BIND_SITE(js_tarvo2dx_editor_support_MiddlewareManager_render));
}
bool js_tarvo2dx_editor_support_MiddlewareManager_update(se::CallState& s) {
    return managerPass<false>(s, SE_BIND_SITE(js_tarvo2dx_editor_support_MiddlewareManager_update));
}

// The singleton's script object: found again while it lives, made anew
// after it was collected; neither rooted nor owning the manager.
bool js_tarvo2dx_editor_support_MiddlewareManager_getInstance(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_tarvo2dx_editor_support_MiddlewareManager_getInstance);
    // getInstance takes no arguments. Any argument count other than zero is reported and fails.
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(site, s.args().size(), 0);
        return false;
    }
    // Wraps the singleton, which may be created by this call, with the manager's class record into
    // the return value. A wrapping failure is reported as bad arguments.
    if (!se::bind::wrapWithClass(MiddlewareManager::getInstance(), jsb_tarvo2d_middleware_MiddlewareManager_class,
                                 &s.rval())) {
        se::bind::reportBadArguments(site);
        return false;
    }
    return true;
}

bool js_tarvo2dx_editor_support_MiddlewareManager_destroyInstance(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_tarvo2dx_editor_support_MiddlewareManager_destroyInstance);
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(site, s.args().size(), 0);
        return false;
    }
    // peekInstance can give null. That case counts as nothing to destroy: the call succeeds and
    // changes nothing.
    MiddlewareManager* instance = MiddlewareManager::peekInstance();
    if (instance == nullptr) {
        return true;
    }
    // Refused while the singleton is mid-pass, since its update or render is still running on it.
    // Unlike render and update, this refusal fails the script call.
    if (inPass(instance, site)) {
        return false;
    }
    // The script objects are cut loose before the manager is freed, so later calls through them
    // report "Invalid Native Object" instead of reaching freed memory. Swapping these two steps
    // would leave that window open.
    se::bind::detachNativeObject(instance);
    MiddlewareManager::destroyInstance();
    return true;
}

bool js_tarvo2dx_editor_support_MiddlewareManager_generateModuleID(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_tarvo2dx_editor_support_MiddlewareManager_generateModuleID);
    if (!s.args().empty()) {
        se::bind::reportArgumentCount(site, s.args().size(), 0);
        return false;
    }
    // The ID is handed to script as an unsigned 8-bit value, so script sees 0 to 255.
    s.rval().setUint8(MiddlewareManager::generateModuleID());
    return true;
}

// ---- Texture2D ----

// The script function of a texture-parameter callback: `this` is the
// texture's script object (not kept alive by the callback), the function is
// rooted for as long as any copy of the callback lives.
void callTexParamFunction(const std::shared_ptr<se::HeldFunction>& function, int index, int minFilter, int magFilter,
                          int wrapS, int wrapT) {
    // No result slot is passed, so whatever the function returns is dropped. The index goes out as
    // a signed 32-bit number, and the four filter and wrap values as unsigned 32-bit numbers.
    function->invoke(nullptr, nullptr, static_cast<int32_t>(index), static_cast<uint32_t>(minFilter),
                     static_cast<uint32_t>(magFilter), static_cast<uint32_t>(wrapS), static_cast<uint32_t>(wrapT));
}

bool js_tarvo2dx_editor_support_Texture2D_setTexParamCallback(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_tarvo2dx_editor_support_Texture2D_setTexParamCallback);
    MiddlewareTexture* self = se::bind::nativeThis<MiddlewareTexture>(s, site);
    if (self == nullptr) {
        return false;
    }
    // Exactly one argument is required, before anything else is looked at.
    if (s.args().size() != 1) {
        se::bind::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    const se::Value& arg = s.args()[0];
    // Any non-function, such as null, undefined or a plain object, clears the native callback, and
    // the call succeeds.
    if (!arg.isObject() || !arg.toObject()->isFunction()) {
        self->setTexParamCallback(nullptr);
        return true;
    }
    // The function is attached to the texture's script object, and it is also held through a
    // rooted holder whose `this` is that object.
    s.thisObject()->attachObject(arg.toObject());
    auto held = se::HeldFunction::make(arg, se::HeldFunction::Keep::kRooted, s.thisObject());
    self->setTexParamCallback([held](int index, int minFilter, int magFilter, int wrapS, int wrapT) {
        // The texture may drop this callback while it runs: the holder stays.
        const std::shared_ptr<se::HeldFunction> keep = held;
        callTexParamFunction(keep, index, minFilter, magFilter, wrapS, wrapT);
    });
    return true;
}

// No script form converts to the native parameters: always refused.
bool js_tarvo2dx_editor_support_Texture2D_setTexParameters(se::CallState& s) {
    const Site site = SE_BIND_SITE(js_tarvo2dx_editor_support_Texture2D_setTexParameters);
    if (se::bind::nativeThis<MiddlewareTexture>(s, site) == nullptr) {
        return false;
    }
    // A wrong count reports a count error. A right count still ends in a bad-arguments report.
    if (s.args().size() != 1) {
        se::bind::reportArgumentCount(site, s.args().size(), 1);
        return false;
    }
    se::bind::reportBadArguments(site);
    return false;
}

// Consumed by defineLazyClass. render and update are instance functions; getInstance,
// destroyInstance and generateModuleID are statics on the class.
const se::bind::Member kManagerMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(js_tarvo2dx_editor_support_MiddlewareManager_constructor,
                            jsb_tarvo2d_middleware_MiddlewareManager_class),
    SE_ROW_FUNC("render", js_tarvo2dx_editor_support_MiddlewareManager_render),
    SE_ROW_FUNC("update", js_tarvo2dx_editor_support_MiddlewareManager_update),
    SE_ROW_STATIC_FUNC("getInstance", js_tarvo2dx_editor_support_MiddlewareManager_getInstance),
    SE_ROW_STATIC_FUNC("destroyInstance", js_tarvo2dx_editor_support_MiddlewareManager_destroyInstance),
    SE_ROW_STATIC_FUNC("generateModuleID", js_tarvo2dx_editor_support_MiddlewareManager_generateModuleID),
    SE_ROW_FINALIZER_FUNC(js_tarvo2d_middleware_MiddlewareManager_finalize),
};

// The size, index and native-texture accessors forward straight to the native members. The two
// callback-related functions use the hand-written bodies above.
const se::bind::Member kTextureMembers[] = {
    SE_ROW_CONSTRUCTOR_DEFAULT(js_tarvo2dx_editor_support_Texture2D_constructor,
                               jsb_tarvo2d_middleware_Texture2D_class, MiddlewareTexture),
    SE_ROW_METHOD("getPixelsWide", js_tarvo2dx_editor_support_Texture2D_getPixelsWide, &MiddlewareTexture::getPixelsWide),
    SE_ROW_METHOD("setPixelsWide", js_tarvo2dx_editor_support_Texture2D_setPixelsWide, &MiddlewareTexture::setPixelsWide),
    SE_ROW_METHOD("getPixelsHigh", js_tarvo2dx_editor_support_Texture2D_getPixelsHigh, &MiddlewareTexture::getPixelsHigh),
    SE_ROW_METHOD("setPixelsHigh", js_tarvo2dx_editor_support_Texture2D_setPixelsHigh, &MiddlewareTexture::setPixelsHigh),
    SE_ROW_METHOD("getRealTextureIndex", js_tarvo2dx_editor_support_Texture2D_getRealTextureIndex,
                  &MiddlewareTexture::getRealTextureIndex),
    SE_ROW_METHOD("setRealTextureIndex", js_tarvo2dx_editor_support_Texture2D_setRealTextureIndex,
                  &MiddlewareTexture::setRealTextureIndex),
    SE_ROW_METHOD("getNativeTexture", js_tarvo2dx_editor_support_Texture2D_getNativeTexture,
                  &MiddlewareTexture::getNativeTexture),
    SE_ROW_METHOD("setNativeTexture", js_tarvo2dx_editor_support_Texture2D_setNativeTexture,
                  &MiddlewareTexture::setNativeTexture),
    SE_ROW_FUNC("setTexParamCallback", js_tarvo2dx_editor_support_Texture2D_setTexParamCallback),
    SE_ROW_FUNC("setTexParameters", js_tarvo2dx_editor_support_Texture2D_setTexParameters),
    SE_ROW_FINALIZER(js_tarvo2d_middleware_Texture2D_finalize, MiddlewareTexture),
};

}  // namespace

bool register_all_tarvo2dx_editor_support(se::Object* global) {
    // Gets or creates global.middleware. The reference it returns is released only after both
    // classes are defined on it.
    se::Object* ns = se::bind::namespaceObject(global, "middleware");
    se::bind::defineLazyClass<MiddlewareManager>("MiddlewareManager", ns, nullptr, kManagerMembers,
                                                 &jsb_tarvo2d_middleware_MiddlewareManager_class);
    se::bind::defineLazyClass<MiddlewareTexture>("Texture2D", ns, nullptr, kTextureMembers,
                                                 &jsb_tarvo2d_middleware_Texture2D_class);
    // Releases the namespace reference. The function returns true whatever defineLazyClass
    // reported.
    ns->decRef();
    return true;
}
