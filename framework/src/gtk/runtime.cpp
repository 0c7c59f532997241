// The GTK 3 + WebKitGTK runtime: the main loop, the web context with the
// application's own URI scheme, windows and the tray.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
#include <csignal>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "app_core.hpp"
#include "gtk/gobject_ptr.hpp"
#include "gtk/scheme.hpp"
#include "gtk/tray.hpp"
#include "gtk/web_window.hpp"
#include "platform.hpp"

namespace fw::detail {

namespace {

gboolean run_dispatched(gpointer data) {
    std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(data));
    (*f)();
    return G_SOURCE_REMOVE;
}

// Xlib's handler is a plain function; there is one display and one runtime.
std::function<void(bool)>* display_lost = nullptr;

int on_display_io_error(Display*) {
    // Returning would let Xlib end the process before the exit path ran.
    if (display_lost) (*display_lost)(false);
    _exit(1);
}

gboolean on_end_signal(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_CONTINUE;
}

class GtkRuntime : public Runtime {
public:
    ~GtkRuntime() override {
        for (guint id : signal_sources_) g_source_remove(id);
        if (display_lost == &ends_.end_now) display_lost = nullptr;
    }

    Result<void> init() override {
        if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open display");
        return success();
    }

    void dispatch(std::function<void()> f) override {
        // Always queued, even from the main thread: callers rely on never
        // running in place (a worker may hold a lock the main thread wants).
        auto* heap = new std::function<void()>(std::move(f));
        g_idle_add_full(G_PRIORITY_DEFAULT, run_dispatched, heap, nullptr);
    }

    void run(std::function<void()> on_ready) override {
        dispatch(std::move(on_ready));
        gtk_main();
    }

    void quit() override { gtk_main_quit(); }

    void watch_ends(EndSink sink) override {
        ends_ = std::move(sink);
        // Handled on the loop, not in a signal handler: the sources only wake it.
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            signal_sources_.push_back(g_unix_signal_add(sig, on_end_signal, &ends_.end_requested));
        // GDK's own handler ends the process at once; ours runs the exit path first.
        if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
            display_lost = &ends_.end_now;
            XSetIOErrorHandler(on_display_io_error);
        }
    }

    Result<std::unique_ptr<WindowBackend>> create_window(const WindowConfig& config, AppCore& app,
                                                         WindowSink sink) override {
        if (auto r = ensure_web_context(app); !r) return r.error();
        return make_web_window(config, app, web_context_.get(), std::move(sink));
    }

    Result<std::unique_ptr<TrayBackend>> create_tray(const TrayAttributes& attrs, TraySink sink) override {
        auto tray = make_gtk_tray(attrs, std::move(sink));
        if (!tray) return fail("failed to create the tray icon");
        return tray;
    }

private:
    Result<void> ensure_web_context(AppCore& app) {
        if (web_context_) return success();
        auto data = platform::user_data_dir();
        if (!data) return data.error();
        const std::string& id = app.context.config.identity.identifier;
        std::string base = (data.value() / id).string();
        const char* cache_home = g_get_user_cache_dir();
        std::string cache = std::string(cache_home) + "/" + id;
        GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
            "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr));
        web_context_ = GObjectPtr<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(manager.get()));
        // Without the frame guard a subframe could reach the bridge: refuse to start.
        auto exe = platform::current_exe();
        if (!exe) return exe.error();
        const auto guard_dir = exe.value().parent_path() / "web-process";
        if (!std::filesystem::exists(guard_dir / "libfw_frame_guard.so"))
            return fail("the web process extension is missing from " + guard_dir.string());
        webkit_web_context_set_web_extensions_directory(web_context_.get(), guard_dir.c_str());
        register_app_scheme(web_context_.get(), app);
        return success();
    }

    GObjectPtr<WebKitWebContext> web_context_;
    EndSink ends_;
    std::vector<guint> signal_sources_;
};

}  // namespace

std::unique_ptr<Runtime> make_platform_runtime() { return std::make_unique<GtkRuntime>(); }

}  // namespace fw::detail
