// Loaded by WebKit into the web process. The bridge's message handler is
// reachable from the main frame only: a script message carries no frame, so
// each subframe loses the way to the handlers before its first script runs.
#include <webkit2/webkit-web-extension.h>

#include <initializer_list>

namespace {

// WebKit fixes `window.webkit` for good, but the handlers come from the
// `messageHandlers` getter of that object's prototype, which belongs to the
// frame's own realm and can be taken away. Another realm's getter is only in
// reach of a frame of the same origin, which may run code in the page anyway.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
    if (webkit_frame_is_main_frame(frame)) return;
    JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* global = jsc_context_get_global_object(js);
    JSCValue* ns = jsc_value_object_get_property(global, "webkit");
    if (jsc_value_is_object(ns)) {
        JSCValue* object = jsc_context_get_value(js, "Object");
        JSCValue* proto = jsc_value_object_invoke_method(object, "getPrototypeOf", JSC_TYPE_VALUE, ns, G_TYPE_NONE);
        for (JSCValue* holder : {ns, proto})
            if (jsc_value_is_object(holder)) jsc_value_object_delete_property(holder, "messageHandlers");
        g_object_unref(proto);
        g_object_unref(object);
        JSCValue* handlers = jsc_value_object_get_property(ns, "messageHandlers");
        // Fail closed: a frame that kept the handlers ends the web process.
        if (!jsc_value_is_undefined(handlers)) g_error("a subframe kept the bridge's message handlers");
        g_object_unref(handlers);
    }
    g_object_unref(ns);
    g_object_unref(global);
    g_object_unref(js);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
