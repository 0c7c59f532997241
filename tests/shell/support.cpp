#include "support.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "agent.hpp"
#include "commands.hpp"

namespace support {

namespace {
const char* const kRecorded[] = {"agent-ready", "agent-crashed"};
}

LoopApp::LoopApp(fw::Builder builder, Setup setup, fw::Context context) {
    std::promise<void> listening;
    auto listening_done = listening.get_future();
    builder.setup([this, setup = std::move(setup), &listening](fw::AppHandle& app) -> fw::Result<void> {
        // Queued before anything the setup starts can send.
        for (const char* name : kRecorded)
            app.listen(name, [this, name](const fw::Json& payload) {
                events_[name].push_back({payload, Clock::now()});
            });
        app.dispatch([&listening] { listening.set_value(); });
        return setup ? setup(app) : fw::success();
    });
    auto built = builder.build(std::move(context));
    if (!built) throw std::runtime_error("build failed: " + built.error().message);
    app_.emplace(built->handle());
    std::promise<int> exit;
    exit_ = exit.get_future();
    thread_ = std::thread([app = std::move(built).value(), exit = std::move(exit)]() mutable {
        exit.set_value(app.run_return([](const fw::AppHandle&, fw::RunEvent&) {}));
    });
    // Nothing a test sends from its own thread may come before the listeners.
    listening_done.wait();
}

LoopApp::~LoopApp() { finish(); }

int LoopApp::finish() {
    if (finished_) return code_;
    finished_ = true;
    if (exit_.wait_for(0s) != std::future_status::ready) app_->exit(0);
    code_ = exit_.get();
    thread_.join();
    return code_;
}

std::optional<int> LoopApp::wait_exit(Clock::duration timeout) {
    if (exit_.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return finish();
}

std::vector<Received> LoopApp::received(const std::string& event) {
    return on_loop([&] { return events_[event]; });
}

bool LoopApp::wait_for_events(const std::string& event, std::size_t n, Clock::duration timeout) {
    return wait_until([&] { return received(event).size() >= n; }, timeout);
}

fw::Json LoopApp::call(const std::string& cmd, fw::Json args) {
    std::string envelope = fw::Json{{"id", 1}, {"cmd", cmd}, {"args", std::move(args)}}.dump();
    std::string reply = on_loop([&] { return fw::testing::call_from_page(app(), "main", "app://localhost", envelope); });
    return fw::Json::parse(reply);
}

fw::Builder ShellApp::wired(fw::Builder builder, PortState port, AgentProcessState agent) {
    builder.manage(port);
    builder.manage(agent);
    builder.invoke_handler(handle_invoke);
    return builder;
}

ShellApp::ShellApp(Setup setup, fw::Builder builder, fw::Context context)
    : ShellApp(std::move(setup), std::move(builder), std::move(context), PortState{}, AgentProcessState{}) {}

ShellApp::ShellApp(Setup setup, fw::Builder builder, fw::Context context, PortState p, AgentProcessState a)
    : LoopApp(wired(std::move(builder), p, a), std::move(setup), std::move(context)), port(p), agent(a) {}

ShellApp::~ShellApp() {
    stop_agent(agent);
    finish();
}

std::uint16_t ShellApp::port_value() {
    std::lock_guard lock(port.shared->mutex);
    return port.shared->value;
}

long ShellApp::agent_pid() {
    std::lock_guard lock(agent.shared->mutex);
    return agent.shared->value ? long(agent.shared->value->id()) : -1;
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = getenv(name_.c_str())) old_ = old;
    if (value) setenv(name_.c_str(), value->c_str(), 1);
    else unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
}

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "shell-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool wait_until(const std::function<bool()>& condition, Clock::duration timeout) {
    auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool process_gone(long pid) {
    struct stat st {};
    return stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0 && errno == ENOENT;
}

bool wait_gone(long pid, Clock::duration timeout) {
    return wait_until([&] { return process_gone(pid); }, timeout);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& path, const std::string& text, bool executable) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (executable)
        std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec);
}

}  // namespace support
