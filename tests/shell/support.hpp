#pragma once
// A headless application whose loop runs on its own thread, so that a test
// can wait for what reader and watcher threads send, and the environment
// helpers the agent tests need.
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "framework/testing.hpp"
#include "state.hpp"

namespace support {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Received {
    fw::Json payload;
    Clock::time_point at;
};

class LoopApp {
public:
    using Setup = std::function<fw::Result<void>(fw::AppHandle&)>;
    // Records "agent-ready" and "agent-crashed" from the very start of the loop.
    explicit LoopApp(fw::Builder builder, Setup setup = nullptr,
                     fw::Context context = fw::testing::minimal_context());
    ~LoopApp();

    const fw::AppHandle& app() const { return *app_; }

    // Runs f on the loop and waits for it.
    template <class F>
    auto on_loop(F f) -> decltype(f()) {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        app_->dispatch([&task] { task(); });
        return result.get();
    }

    // What has reached the loop so far.
    std::vector<Received> received(const std::string& event);
    // Waits until at least n of that event have arrived.
    bool wait_for_events(const std::string& event, std::size_t n, Clock::duration timeout = 60s);

    // A page call from "main" at the application's own origin; the reply envelope.
    fw::Json call(const std::string& cmd, fw::Json args = fw::Json::object());

    // Ends the loop and returns its exit code.
    int finish();
    // Waits for the loop to end by itself.
    std::optional<int> wait_exit(Clock::duration timeout);

private:
    std::optional<fw::AppHandle> app_;
    std::map<std::string, std::vector<Received>> events_;  // loop only
    std::future<int> exit_;
    std::thread thread_;
    bool finished_ = false;
    int code_ = -1;
};

// The shell's own wiring on the headless runtime: both states managed, the
// command handler installed. Kills whatever agent is left at the end.
class ShellApp : public LoopApp {
public:
    explicit ShellApp(Setup setup = nullptr, fw::Builder builder = fw::testing::headless_builder(),
                      fw::Context context = fw::testing::minimal_context());
    ~ShellApp();

    PortState port;
    AgentProcessState agent;

    std::uint16_t port_value();
    // The pid of the agent in the slot, or -1.
    long agent_pid();

private:
    static fw::Builder wired(fw::Builder builder, PortState port, AgentProcessState agent);
    ShellApp(Setup setup, fw::Builder builder, fw::Context context, PortState port, AgentProcessState agent);
};

// Sets an environment variable for the life of the guard.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

bool wait_until(const std::function<bool()>& condition, Clock::duration timeout);

// True once the process is neither running nor a zombie.
bool process_gone(long pid);
bool wait_gone(long pid, Clock::duration timeout = 60s);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text, bool executable = false);

}  // namespace support
