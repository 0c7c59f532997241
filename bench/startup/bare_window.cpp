// The baseline for the shell's start-up and memory figures: a bare WebKitGTK
// window that loads the same embedded page through the same scheme, with no
// agent, bridge or tray. Prints the time from exec to the load event and the
// resident memory of itself and its web processes, then exits.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>

#include "app_assets.hpp"
#include "app_core.hpp"
#include "framework/embedded_assets.hpp"
#include "gtk/scheme.hpp"
#include "rss.hpp"

namespace {

using TimePoint = std::chrono::system_clock::time_point;

gboolean report_memory(gpointer) {
    std::printf("bare window: memory (PSS) %.1f MiB with web processes\n", bench::tree_rss_kib(getpid()) / 1024.0);
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer start) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now() -
                                                        *static_cast<TimePoint*>(start));
    std::printf("bare window: exec to load event %.0f ms\n", ms.count());
    // Let the page settle before measuring memory.
    g_timeout_add(3000, report_memory, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    auto t0 = bench::process_start_time();
    gtk_init(&argc, &argv);
    fw::detail::AppCore app;
    app.context.assets = std::make_unique<fw::EmbeddedAssets>(app_assets::table());
    app.context.config.security.csp = "default-src 'self'; connect-src 'self' http://127.0.0.1:*";

    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    fw::detail::register_app_scheme(context, app);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 720, 768);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &t0);
    webkit_web_view_load_uri(view, "app://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
