#pragma once
// The one interface a windowing backend implements. Backends do platform calls
// and nothing else; every rule lives in the portable core that calls them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/config.hpp"
#include "framework/result.hpp"
#include "framework/tray.hpp"

namespace fw::detail {

class AppCore;

// What a backend window reports back to the core.
struct WindowSink {
    std::function<bool()> close_requested;  // true: keep the window
    // A page call: the envelope text and the page's origin; answer with the reply text.
    std::function<void(const std::string& envelope, const std::string& origin,
                       std::function<void(std::string reply)> answer)>
        page_call;
    // May the web view load this URI? Asked before any navigation, of any frame.
    std::function<bool(const std::string& uri)> navigation_allowed;
    // May the page open a window for this URI?
    std::function<bool(const std::string& uri)> window_allowed;
    // A new document replaced the page's; what the old one set up goes.
    std::function<void()> document_started;
    // Files dropped on the window, when it takes drops itself.
    std::function<void(const std::vector<std::string>& paths)> files_dropped;
};

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<bool> is_visible() = 0;
    // Delivers an event envelope (JSON text) to the page.
    virtual void deliver_event(const std::string& envelope) = 0;
};

// Raw pointer input that the backend's tray reports to the core.
struct TraySink {
    std::function<void(const TrayIconEvent&)> icon_event;
    std::function<void(const std::string& item_id)> menu_item;
};

class TrayBackend {
public:
    virtual ~TrayBackend() = default;
    virtual void popup_menu_at_cursor() = 0;
};

// How the system ends the application from outside the application.
struct EndSink {
    // A request to end (a termination signal, log-off): the way of exit(0).
    std::function<void()> end_requested;
    // The loop cannot go on and must not return (the display is gone, the
    // session ends when the handler returns): runs the exit path at once
    // and ends the process. toolkit_usable says whether the toolkit may
    // still be called.
    std::function<void(bool toolkit_usable)> end_now;
};

class Runtime {
public:
    virtual ~Runtime() = default;
    virtual Result<void> init() = 0;
    // Thread-safe; runs f on the loop's thread, never waits.
    virtual void dispatch(std::function<void()> f) = 0;
    // Runs the loop: on_ready once it is running, until quit().
    virtual void run(std::function<void()> on_ready) = 0;
    virtual void quit() = 0;
    // Called once before run(); a loop without a system to end it ignores it.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): the platforms keep it
    virtual void watch_ends(EndSink) {}

    virtual Result<std::unique_ptr<WindowBackend>> create_window(const WindowConfig& config, AppCore& app,
                                                                 WindowSink sink) = 0;
    virtual Result<std::unique_ptr<TrayBackend>> create_tray(const TrayAttributes& attrs, TraySink sink) = 0;
};

// The platform's windowing backend (GTK + WebKitGTK on Linux).
std::unique_ptr<Runtime> make_platform_runtime();
// A loop without windows or tray, for tests and tools.
std::unique_ptr<Runtime> make_headless_runtime();

}  // namespace fw::detail
