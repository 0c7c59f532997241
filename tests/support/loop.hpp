#pragma once
// An application whose loop runs on a thread of its own, so that a test, a
// fuzz target or a benchmark can hand it work and wait for what reader and
// watcher threads send. The thread that builds is the one that runs the loop,
// as Windows requires.
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "framework/testing.hpp"

namespace support {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Received {
    fw::Json payload;
    Clock::time_point at;
};

class LoopApp {
public:
    // Records the events named in `recorded` from the very start of the loop;
    // returns once the set-up hook has run and the loop is ready, or the build
    // has failed.
    explicit LoopApp(fw::Builder builder, fw::Context context = fw::testing::minimal_context(),
                     std::vector<std::string> recorded = {});
    ~LoopApp();
    LoopApp(const LoopApp&) = delete;
    LoopApp& operator=(const LoopApp&) = delete;

    bool ok() const { return app_.has_value(); }
    const std::string& build_error() const { return build_error_; }
    const fw::AppHandle& app() const { return *app_; }

    // Runs f on the loop and waits for it.
    template <class F>
    auto on_loop(F f) -> decltype(f()) {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        app_->dispatch([&task] { task(); });
        return result.get();
    }

    // What has reached the loop of a recorded event, up to whatever was sent
    // before the call.
    std::vector<Received> received(const std::string& event);
    std::vector<fw::Json> events(const std::string& event);
    // Waits until at least n of that event have arrived.
    bool wait_for_events(const std::string& event, std::size_t n, Clock::duration timeout = 60s);

    // A page call from "main" at the application's own origin; the reply envelope.
    fw::Json call(const std::string& cmd, fw::Json args = fw::Json::object());

    // Ends the loop and returns its exit code.
    int finish();
    // Waits for the loop to end by itself.
    std::optional<int> wait_exit(Clock::duration timeout);

private:
    void catch_up();

    std::optional<fw::AppHandle> app_;
    std::string build_error_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, Received>> events_;
    std::future<int> exit_;
    std::thread thread_;
    bool finished_ = false;
    int code_ = -1;
};

}  // namespace support
