/*
 * Application object, its handle, page-call arguments and the builder. Builder gathers plugins,
 * state, handlers and a runtime. build makes an AppCore, starts the runtime, stores the state and
 * initialises each plugin, stopping at the first failure. AppCore::run starts the loop; when it is
 * ready, configured windows are created, the setup hook runs once and Ready is sent. AppHandle
 * methods post work to the main loop holding only a weak pointer, so a task that runs after the
 * core is gone does nothing. An ordinary end passes through request_exit, which can be stopped,
 * and finish, which runs once; end_now ends the process at once.
 */
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app_core.hpp"
#include "framework/process.hpp"
#include "navigation.hpp"
#include "platform.hpp"

namespace fw {

using detail::AppCore;

// ---- AppHandle ----

Result<void> AppHandle::emit(std::string_view event, const Json& payload) const {
    // Success means only that delivery was queued: delivery runs later on the main loop.
    if (event.empty()) return fail("event name must not be empty");
    // A weak pointer keeps the queued task from holding the core alive. If the application is gone
    // when the task runs, the event is dropped.
    std::weak_ptr<AppCore> weak = core_;
    core_->runtime->dispatch([weak, name = std::string(event), payload] {
        if (auto core = weak.lock()) core->deliver(name, payload);
    });
    return success();
}

void AppHandle::listen(std::string event, std::function<void(const Json&)> handler) const {
    std::weak_ptr<AppCore> weak = core_;
    // native_listeners is changed from a dispatched task, just as deliver reads it from one.
    core_->runtime->dispatch([weak, event = std::move(event), handler = std::move(handler)]() mutable {
        if (auto core = weak.lock()) core->native_listeners[event].push_back(std::move(handler));
    });
}

void AppHandle::dispatch(std::function<void()> f) const { core_->runtime->dispatch(std::move(f)); }

// Queued, so request_exit runs on the loop, where the ExitRequested handler can still stop it.
void AppHandle::exit(int code) const {
    std::weak_ptr<AppCore> weak = core_;
    core_->runtime->dispatch([weak, code] {
        if (auto core = weak.lock()) core->request_exit(code);
    });
}

std::optional<Window> AppHandle::get_window(std::string_view label) const {
    if (auto w = core_->find_window(label)) return Window(w);
    return std::nullopt;
}

// The folder that holds the running executable. It fails with the error from current_exe.
Result<std::filesystem::path> AppHandle::resource_dir() const {
    auto exe = platform::current_exe();
    if (!exe) return exe.error();
    return exe.value().parent_path();
}

const PackageInfo& AppHandle::package_info() const { return core_->context.package_info; }
const Config& AppHandle::config() const { return core_->context.config; }
std::optional<Image> AppHandle::default_window_icon() const { return core_->context.default_window_icon; }

// An unmanaged type ends the process, printing its type name on stderr. try_state_ptr returns null
// instead.
void* AppHandle::state_ptr(std::type_index type) const {
    void* p = core_->state.find(type);
    if (!p) {
        std::fprintf(stderr, "state not managed: %s\n", type.name());
        std::abort();
    }
    return p;
}
void* AppHandle::try_state_ptr(std::type_index type) const { return core_->state.find(type); }
// false when the store refuses the type; build reports that as a type registered twice.
bool AppHandle::manage_ptr(std::type_index type, std::shared_ptr<void> holder, void* ptr) const {
    return core_->state.insert(type, std::move(holder), ptr);
}

// ---- Invoke ----

Invoke::Invoke(AppHandle app, Window window, std::string cmd, Json args, std::function<void(bool, Json)> respond)
    : app_(std::move(app)),
      window_(std::move(window)),
      cmd_(std::move(cmd)),
      args_(std::move(args)),
      respond_(std::move(respond)) {}

// Example: args {"path": 3} for command "read" gives "invalid args `path` for command `read`:
// invalid type: number, expected a string". Args that are not an object, or that lack the key,
// give the "missing required key" text.
Result<std::string> Invoke::string_arg(std::string_view key) const {
    std::string prefix = "invalid args `" + std::string(key) + "` for command `" + cmd_ + "`: ";
    if (!args_.is_object() || !args_.contains(key))
        return fail(prefix + "command " + cmd_ + " missing required key " + std::string(key));
    const Json& v = args_.at(std::string(key));
    if (!v.is_string()) return fail(prefix + "invalid type: " + std::string(v.type_name()) + ", expected a string");
    return v.get<std::string>();
}

// Only the first of resolve or reject reaches respond_; later calls are ignored.
void Invoke::resolve(Json value) {
    if (answered_) return;
    answered_ = true;
    respond_(true, std::move(value));
}

void Invoke::reject(Json error) {
    if (answered_) return;
    answered_ = true;
    respond_(false, std::move(error));
}

// ---- App ----

void fail_start(std::string_view message) {
    // Flushes, reaps killed children, then ends with _Exit(101), which skips exit handlers and
    // static destructors.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stdout);
    std::fflush(stderr);
    process::reap_killed_children();
    std::_Exit(101);
}

// Never returns. Unlike fail_start, std::exit runs exit handlers after the loop has finished.
void App::run(RunEventHandler handler) {
    int code = run_return(std::move(handler));
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

int App::run_return(RunEventHandler handler) { return core_->run(std::move(handler)); }

// ---- Builder ----

struct Builder::Impl {
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::vector<std::tuple<std::type_index, std::shared_ptr<void>, void*>> state;
    InvokeHandler invoke_handler;
    SetupHook setup;
    WindowEventHandler window_handler;
    std::unique_ptr<detail::Runtime> runtime;
};

Builder::Builder() : impl_(std::make_unique<Impl>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    impl_->plugins.push_back(std::move(plugin));
    return *this;
}
void Builder::manage_ptr(std::type_index type, std::shared_ptr<void> holder, void* ptr) {
    impl_->state.emplace_back(type, std::move(holder), ptr);
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
    impl_->invoke_handler = std::move(handler);
    return *this;
}
Builder& Builder::setup(SetupHook hook) {
    impl_->setup = std::move(hook);
    return *this;
}
Builder& Builder::on_window_event(WindowEventHandler handler) {
    impl_->window_handler = std::move(handler);
    return *this;
}
Builder& Builder::runtime(std::unique_ptr<detail::Runtime> runtime) {
    impl_->runtime = std::move(runtime);
    return *this;
}

// Order matters here. The runtime must exist and start before anything else. All state is stored
// before any plugin's initialize runs. The first plugin that fails stops the build, and its name
// appears in the error. Impl's members are moved out, so one Builder serves one build.
Result<App> Builder::build(Context context) {
    auto core = std::make_shared<AppCore>();
    core->context = std::move(context);
    // default_config(), in the windowing library, installs the platform's runtime.
    if (!impl_->runtime) return fail("no windowing runtime configured");
    core->runtime = std::move(impl_->runtime);
    if (auto r = core->runtime->init(); !r) return r.error();
    core->invoke_handler = std::move(impl_->invoke_handler);
    core->setup_hook = std::move(impl_->setup);
    core->window_handler = std::move(impl_->window_handler);
    for (auto& [type, holder, ptr] : impl_->state)
        if (!core->state.insert(type, holder, ptr)) return fail(std::string("state registered twice: ") + type.name());
    core->plugins = std::move(impl_->plugins);
    AppHandle handle(core);
    for (auto& plugin : core->plugins)
        if (auto r = plugin->initialize(handle); !r)
            return fail("failed to initialize plugin `" + plugin->name() + "`: " + r.error().message);
    return App(core);
}

}  // namespace fw

namespace fw::detail {

std::shared_ptr<WindowCore> AppCore::find_window(std::string_view label) const {
    for (const auto& w : windows)
        if (w->label == label) return w;
    return nullptr;
}

bool WindowCore::listens_to(const std::string& event) const {
    for (const auto& [id, name] : listeners)
        if (name == event) return true;
    return false;
}

void WindowCore::document_started() {
    // The listeners belong to the document that registered them: a new one
    // starts with none, so nothing is delivered to a page that did not ask.
    listeners.clear();
}

// Native listeners run first. After that, each window with a backend whose document listens for
// the event gets the envelope {"event": ..., "payload": ...}. The envelope is serialised at most
// once, and only if some window wants it.
void AppCore::deliver(const std::string& event, const Json& payload) {
    if (auto it = native_listeners.find(event); it != native_listeners.end()) {
        auto handlers = it->second;  // a handler may add listeners
        for (auto& h : handlers) h(payload);
    }
    std::string envelope;
    for (auto& w : windows) {
        if (!w->backend || !w->listens_to(event)) continue;
        if (envelope.empty()) envelope = Json{{"event", event}, {"payload", payload}}.dump();
        w->backend->deliver_event(envelope);
    }
}

// Each config with create set gets a WindowCore. The sink's callbacks hold weak pointers to the
// app and the window, so a backend that outlives them gets false or a refusal. The first backend
// that fails stops the loop; windows already made stay in windows.
Result<void> AppCore::create_configured_windows() {
    for (const auto& config : context.config.windows) {
        if (!config.create) continue;
        auto window = std::make_shared<WindowCore>();
        window->label = config.label;
        std::weak_ptr<WindowCore> weak_window = window;
        std::weak_ptr<AppCore> weak_app = shared_from_this();
        WindowSink sink;
        sink.close_requested = [weak_app, weak_window] {
            auto app = weak_app.lock();
            auto w = weak_window.lock();
            if (!app || !w) return false;
            // A fresh event for each request. The result is true only when the handler stopped the
            // close; it is false when the app or window is gone.
            WindowEvent event(WindowEvent::Kind::CloseRequested);
            if (app->window_handler) app->window_handler(Window(w), event);
            return event.close_prevented();
        };
        sink.page_call = [weak_app, weak_window](const std::string& envelope, const std::string& origin,
                                                 const std::function<void(std::string)>& answer) {
            auto app = weak_app.lock();
            auto w = weak_window.lock();
            // The backend's reply waits for an answer; a call that reaches
            // nothing is refused rather than left hanging.
            if (!app) answer(refusal(envelope, "the application has ended"));
            else if (!w) answer(refusal(envelope, "the window is gone"));
            else app->page_call(w, envelope, origin, answer);
        };
        // Navigation is judged against the local origin. Requests for new windows go through
        // may_open_window.
        sink.navigation_allowed = [](const std::string& uri) { return may_navigate(uri, kLocalOrigin); };
        sink.window_allowed = [](const std::string& uri) { return may_open_window(uri); };
        sink.document_started = [weak_window] {
            if (auto w = weak_window.lock()) w->document_started();
        };
        sink.files_dropped = [weak_app](const std::vector<std::string>& paths) {
            // A drop with no paths sends no event.
            if (auto app = weak_app.lock(); app && !paths.empty()) app->deliver(kDragDropEvent, Json{{"paths", paths}});
        };
        auto backend = runtime->create_window(config, *this, std::move(sink));
        if (!backend) return backend.error();
        window->backend = std::move(backend).value();
        windows.push_back(window);
    }
    return success();
}

// Failing to create windows, or a failing setup hook, ends the process through fail_start with
// code 101. The hook is cleared after it runs, so it never runs twice.
void AppCore::on_ready() {
    if (auto r = create_configured_windows(); !r) fail_start("Failed to setup app: " + r.error().message);
    if (setup_hook) {
        AppHandle h = handle();
        if (auto r = setup_hook(h); !r)
            fail_start("Failed to setup app: error encountered during setup hook: " + r.error().message);
        setup_hook = nullptr;
    }
    RunEvent ready(RunEvent::Kind::Ready);
    if (run_handler) run_handler(handle(), ready);
}

// exiting ignores any request after the first one that went through. exit_code is set, and the
// loop told to quit, only after the handler has had its chance to stop the exit.
void AppCore::request_exit(int code) {
    if (exiting) return;
    RunEvent event(RunEvent::Kind::ExitRequested, code);
    if (run_handler) run_handler(handle(), event);
    if (event.exit_prevented()) return;
    exiting = true;
    exit_code = code;
    runtime->quit();
}

int AppCore::run(RunEventHandler handler) {
    run_handler = std::move(handler);
    // The first callback is an ordinary exit request with code 0, which the handler can stop. The
    // second ends everything at once.
    runtime->watch_ends({[this] { request_exit(0); }, [this](bool toolkit_usable) { end_now(toolkit_usable); }});
    runtime->run([this] { on_ready(); });
    return finish(true);
}

int AppCore::finish(bool toolkit_usable) {
    // finished makes repeat calls return the stored code without a second Exit event. exiting also
    // makes any later request_exit do nothing.
    if (finished) return exit_code;
    finished = true;
    exiting = true;
    RunEvent exit(RunEvent::Kind::Exit, exit_code);
    if (run_handler) run_handler(handle(), exit);
    if (!toolkit_usable) {
        // Their destructors would call the toolkit; the process ends instead.
        for (auto& t : trays) (void)t->backend.release();
        for (auto& w : windows) (void)w->backend.release();
    }
    // Final clean-up: trays and windows go before the loop's resources.
    trays.clear();
    windows.clear();
    return exit_code;
}

void AppCore::end_now(bool toolkit_usable) {
    // Without its display the loop never returns an exit code of its own.
    if (!exiting) exit_code = 1;
    // Sends Exit unless finish already ran. A finished run keeps its own code, because exiting is
    // already set.
    int code = finish(toolkit_usable);
    std::fflush(stdout);
    std::fflush(stderr);
    // Exit handlers of the toolkit's libraries may call into a display that is gone.
    process::reap_killed_children();
    std::_Exit(code);
}

}  // namespace fw::detail
