#pragma once
// The application's shared core: what the handles point at. Everything but
// the state registry and dispatch is touched on the main loop only.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "framework/app.hpp"
#include "framework/tray.hpp"
#include "runtime.hpp"

namespace fw::detail {

class StateRegistry {
public:
    bool insert(std::type_index type, std::shared_ptr<void> holder, void* ptr);
    void* find(std::type_index type) const;

private:
    struct Entry {
        std::shared_ptr<void> holder;
        void* ptr;
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, Entry> entries_;
};

class WindowCore {
public:
    std::string label;
    std::unique_ptr<WindowBackend> backend;
    // Page listeners: event id -> event name.
    std::map<std::uint64_t, std::string> listeners;
    bool listens_to(const std::string& event) const;
    // A new document is in the window.
    void document_started();
};

class TrayCore {
public:
    std::weak_ptr<AppCore> app;
    TrayAttributes attrs;
    std::unique_ptr<TrayBackend> backend;
    void on_icon_event(const TrayIcon& self, const TrayIconEvent& event);
    void on_menu_item(const std::string& id);
};

class AppCore : public std::enable_shared_from_this<AppCore> {
public:
    static constexpr const char* kLocalOrigin = "app://localhost";

    Context context;
    std::unique_ptr<Runtime> runtime;
    InvokeHandler invoke_handler;
    SetupHook setup_hook;
    WindowEventHandler window_handler;
    RunEventHandler run_handler;
    std::vector<std::unique_ptr<Plugin>> plugins;
    StateRegistry state;

    std::vector<std::shared_ptr<WindowCore>> windows;
    std::vector<std::shared_ptr<TrayCore>> trays;
    std::map<std::string, std::vector<std::function<void(const Json&)>>> native_listeners;
    std::uint64_t next_event_id = 1;
    std::uint64_t next_tray_id = 1;
    int exit_code = 0;
    std::atomic<bool> exiting{false};
    bool finished = false;

    AppHandle handle() { return AppHandle(shared_from_this()); }

    // Main loop only.
    void deliver(const std::string& event, const Json& payload);
    void page_call(const std::shared_ptr<WindowCore>& window, const std::string& envelope, const std::string& origin,
                   const std::function<void(std::string)>& answer);
    // The reply envelope that refuses a call for that reason, with the call's id.
    static std::string refusal(const std::string& envelope, const std::string& reason);
    void request_exit(int code);
    Result<void> create_configured_windows();
    std::shared_ptr<WindowCore> find_window(std::string_view label) const;

    int run(RunEventHandler handler);
    // The exit event and the clean-up, once; gives the exit code.
    int finish(bool toolkit_usable);
    [[noreturn]] void end_now(bool toolkit_usable);

private:
    // The value of an operation of the catalogue, or the error text to answer with.
    Result<Json> framework_operation(const std::shared_ptr<WindowCore>& window, const std::string& cmd,
                                     const CallName& name, const Json& args);
    void on_ready();
};

// The framework's own way to the core behind a handle; the handles keep it
// from everyone else.
struct CoreAccess {
    static const std::shared_ptr<AppCore>& of(const AppHandle& app) { return app.core_; }
    static const std::shared_ptr<WindowCore>& of(const Window& window) { return window.core_; }
    static const std::shared_ptr<TrayCore>& of(const TrayIcon& tray) { return tray.core_; }
};

}  // namespace fw::detail
