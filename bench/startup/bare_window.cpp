// The baseline for the shell's start-up, memory and idle figures: a bare
// WebKitGTK window that shows the same dashboard. It has the shell's kind of
// web context (persistent data and cache folders), the same web view settings,
// the same embedded page through the same scheme, and the stand-in agent as
// its child; its "ipc" handler answers only what the page asks while it runs.
// No framework bridge, access table, tray, watcher or log-in entry: those are
// what the comparison weighs. Runs until it is signalled.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app_assets.hpp"
#include "app_config.hpp"
#include "app_core.hpp"
#include "framework/embedded_assets.hpp"
#include "framework/json.hpp"
#include "framework/process.hpp"
#include "gtk/scheme.hpp"

namespace {

std::atomic<std::uint16_t> agent_port{0};

// Plain "PORT=<digits>" lines are all the stand-in agent writes.
void read_port(fw::process::PipeReader out) {
    std::vector<std::uint8_t> buf(8192);
    std::string line;
    for (;;) {
        auto n = out.read(buf);
        if (!n || n.value() == 0) return;
        for (std::size_t i = 0; i < n.value(); ++i) {
            if (buf[i] != '\n') {
                line += char(buf[i]);
                continue;
            }
            unsigned value = 0;
            if (line.starts_with("PORT=") &&
                std::from_chars(line.data() + 5, line.data() + line.size(), value).ec == std::errc() && value < 65536)
                agent_port = std::uint16_t(value);
            line.clear();
        }
    }
}

fw::Json answer(const fw::Json& call) {
    static int next_listener = 0;
    std::string cmd = call.value("cmd", "");
    fw::Json reply = {{"id", call.value("id", 0)}, {"ok", true}};
    if (cmd == "get_port") {
        reply["value"] = agent_port.load();
    } else if (cmd == "plugin:event|listen") {
        reply["value"] = ++next_listener;
    } else if (cmd == "plugin:event|unlisten") {
        reply["value"] = nullptr;
    } else {
        reply["ok"] = false;
        reply["error"] = "Command " + cmd + " not found";
    }
    return reply;
}

gboolean on_page_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    char* json = jsc_value_to_json(value, 0);
    fw::Json call = fw::Json::parse(json ? json : "null", nullptr, false);
    g_free(json);
    std::string text = answer(call.is_object() ? call : fw::Json::object()).dump();
    JSCValue* result = jsc_value_new_from_json(jsc_value_get_context(value), text.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    return TRUE;
}

void hold_zoom(WebKitWebView* view, GParamSpec*, gpointer) {
    if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

WebKitWebContext* persistent_context() {
    std::string base = std::string(g_get_user_data_dir()) + "/bare-window";
    std::string cache = std::string(g_get_user_cache_dir()) + "/bare-window";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                                                        "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    return context;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    fw::detail::AppCore app;
    app.context.assets = std::make_unique<fw::EmbeddedAssets>(app_assets::table());
    app.context.config.security.csp = app_config::kCsp;

    WebKitWebContext* context = persistent_context();
    fw::detail::register_app_scheme(context, app);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare window");
    gtk_window_set_default_size(GTK_WINDOW(window), 720, 768);
    GdkGeometry hints{};  // NOLINT(bugprone-invalid-enum-default-initialization): no gravity hint is set
    hints.min_width = 640;
    hints.min_height = 560;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::ipc", G_CALLBACK(on_page_call), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "ipc", nullptr);
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    g_signal_connect(view, "notify::zoom-level", G_CALLBACK(hold_zoom), nullptr);

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, (std::string(fw::detail::AppCore::kLocalOrigin) + "/index.html").c_str());
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));

    // As the shell does: the agent starts once the window is shown and loading.
    auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    fw::process::Command agent{here / "app-image" / "Orvel Agent" / "Orvel Agent", {}, true};
    auto child = fw::process::spawn(agent);
    if (!child) {
        g_printerr("bare-window: %s\n", child.error().message.c_str());
        return 1;
    }
    std::thread(read_port, std::move(*child->take_stdout())).detach();
    gtk_main();
    return 0;
}
