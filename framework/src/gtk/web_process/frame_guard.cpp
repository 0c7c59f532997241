// Loaded by WebKit into the web process. The bridge's message handler is
// reachable from the main frame only: a script message carries no frame, so
// each subframe loses the way to the handlers before its first script runs.
#include <webkit2/webkit-web-extension.h>

#include <initializer_list>

#include "gtk/gobject_ptr.hpp"

namespace {

// WebKit fixes `window.webkit` for good, but the handlers come from the
// `messageHandlers` getter of that object's prototype, which belongs to the
// frame's own realm and can be taken away. Another realm's getter is only in
// reach of a frame of the same origin, which may run code in the page anyway.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
    using fw::detail::GObjectPtr;
    if (webkit_frame_is_main_frame(frame)) return;
    GObjectPtr<JSCContext> js(webkit_frame_get_js_context_for_script_world(frame, world));
    GObjectPtr<JSCValue> global(jsc_context_get_global_object(js.get()));
    GObjectPtr<JSCValue> ns(jsc_value_object_get_property(global.get(), "webkit"));
    if (!jsc_value_is_object(ns.get())) return;
    {
        GObjectPtr<JSCValue> object(jsc_context_get_value(js.get(), "Object"));
        GObjectPtr<JSCValue> proto(
            jsc_value_object_invoke_method(object.get(), "getPrototypeOf", JSC_TYPE_VALUE, ns.get(), G_TYPE_NONE));
        for (JSCValue* holder : {ns.get(), proto.get()})
            if (jsc_value_is_object(holder)) jsc_value_object_delete_property(holder, "messageHandlers");
    }
    GObjectPtr<JSCValue> handlers(jsc_value_object_get_property(ns.get(), "messageHandlers"));
    // Fail closed: a frame that kept the handlers ends the web process.
    if (!jsc_value_is_undefined(handlers.get())) g_error("a subframe kept the bridge's message handlers");
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
