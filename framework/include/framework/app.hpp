#pragma once
// The application: a builder that collects the configuration and handlers, the
// built App that runs the event loop, and the AppHandle that every handler and
// worker thread uses to reach it.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "framework/context.hpp"
#include "framework/events.hpp"
#include "framework/json.hpp"
#include "framework/result.hpp"
#include "framework/window.hpp"

namespace fw {

namespace detail {
class AppCore;
class Runtime;
struct CoreAccess;
}  // namespace detail

class AppHandle;

// A plugin is initialised while the application is built; it may register
// managed state. A failed initialisation fails the build.
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string name() const = 0;
    virtual Result<void> initialize(AppHandle& app) = 0;
};

class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

    // Hands the event to the main loop without waiting for it; callable from
    // any thread. Delivered to the page listeners of that event and to native
    // listeners.
    Result<void> emit(std::string_view event, const Json& payload) const;

    // Native listener, called on the main loop for every emit of that event.
    void listen(std::string event, std::function<void(const Json&)> handler) const;

    // Runs f on the main loop; callable from any thread, does not wait.
    void dispatch(std::function<void()> f) const;

    // Ends the event loop; the process ends with the code.
    void exit(int code) const;

    std::optional<Window> get_window(std::string_view label) const;

    // The folder that holds the running executable.
    Result<std::filesystem::path> resource_dir() const;

    const PackageInfo& package_info() const;
    const Config& config() const;
    std::optional<Image> default_window_icon() const;

    template <class T>
    T& state() const {
        return *static_cast<T*>(state_ptr(std::type_index(typeid(T))));
    }
    template <class T>
    T* try_state() const {
        return static_cast<T*>(try_state_ptr(std::type_index(typeid(T))));
    }
    template <class T>
    bool manage(T value) const {
        auto holder = std::make_shared<T>(std::move(value));
        return manage_ptr(std::type_index(typeid(T)), holder, holder.get());
    }

private:
    void* state_ptr(std::type_index type) const;
    void* try_state_ptr(std::type_index type) const;
    bool manage_ptr(std::type_index type, std::shared_ptr<void> holder, void* ptr) const;
    friend struct detail::CoreAccess;
    std::shared_ptr<detail::AppCore> core_;
};

// One call of the page: its name, its JSON arguments and the means to answer.
class Invoke {
public:
    Invoke(AppHandle app, Window window, std::string cmd, Json args, std::function<void(bool ok, Json value)> respond);

    const std::string& cmd() const { return cmd_; }
    const Json& args() const { return args_; }
    const AppHandle& app() const { return app_; }
    const Window& window() const { return window_; }

    template <class T>
    T& state() const {
        return app_.state<T>();
    }

    // A required string argument; the error text names the key and the command.
    Result<std::string> string_arg(std::string_view key) const;

    void resolve(Json value);
    void reject(Json error);
    bool answered() const { return answered_; }

private:
    AppHandle app_;
    Window window_;
    std::string cmd_;
    Json args_;
    std::function<void(bool, Json)> respond_;
    bool answered_ = false;
};

// Returns false for a command it does not know; the framework then answers
// "Command <name> not found".
using InvokeHandler = std::function<bool(Invoke&)>;
using SetupHook = std::function<Result<void>(AppHandle&)>;
using WindowEventHandler = std::function<void(const Window&, WindowEvent&)>;
using RunEventHandler = std::function<void(const AppHandle&, RunEvent&)>;

class App {
public:
    explicit App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}
    AppHandle handle() const { return AppHandle(core_); }

    // Runs the event loop and ends the process with the exit request's code.
    [[noreturn]] void run(RunEventHandler handler);
    // Like run, but returns the exit code instead of ending the process.
    int run_return(RunEventHandler handler);

private:
    std::shared_ptr<detail::AppCore> core_;
};

class Builder {
public:
    Builder();
    ~Builder();
    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;

    static Builder default_config();

    Builder& plugin(std::unique_ptr<Plugin> plugin);
    template <class T>
    Builder& manage(T value) {
        auto holder = std::make_shared<T>(std::move(value));
        manage_ptr(std::type_index(typeid(T)), holder, holder.get());
        return *this;
    }
    Builder& invoke_handler(InvokeHandler handler);
    Builder& setup(SetupHook hook);
    Builder& on_window_event(WindowEventHandler handler);

    // Replaces the platform's runtime; tests use the headless one.
    Builder& runtime(std::unique_ptr<detail::Runtime> runtime);

    Result<App> build(Context context);

private:
    void manage_ptr(std::type_index type, std::shared_ptr<void> holder, void* ptr);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Ends a start that cannot go on: the message on standard error, code 101.
// Callable from any thread. It ends with _Exit, never exit(): exit() would run
// static destructors and the toolkit's exit handlers while other threads still
// use them. What exit() would do that matters here is done first: the streams
// are flushed and killed children reaped.
[[noreturn]] void fail_start(std::string_view message);

}  // namespace fw
