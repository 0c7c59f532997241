#include "agent.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kReadBuffer = 8192;
constexpr auto kWatchInterval = std::chrono::seconds(2);
// A pipe whose reads keep failing will not recover; treat it as ended.
constexpr int kMaxReadFailures = 16;

// Sending may fail; it never throws out of a lock.
void emit_quietly(const fw::AppHandle& app, const char* event, const fw::Json& payload) noexcept {
    try {
        (void)app.emit(event, payload);
    } catch (...) {  // NOLINT(bugprone-empty-catch): nothing is left to tell
    }
}

// ---- the reader ----

// Splits the output into lines and hands each line's bytes to the scanner
// straight from the read buffer: no line is ever copied.
class LineReader {
public:
    explicit LineReader(fw::process::PipeReader out) : out_(std::move(out)), buf_(kReadBuffer) {}

    // Calls take(port) for each port line that reads, until the end of the
    // output.
    template <class F>
    void run(F take) {
        int failures = 0;
        for (;;) {
            auto n = out_.read(buf_);
            if (!n) {
                // The line being read is lost: skip to its end.
                scanner_.drop_line();
                if (++failures >= kMaxReadFailures) return;
                continue;
            }
            failures = 0;
            if (n.value() == 0) break;
            const char* at = reinterpret_cast<const char*>(buf_.data());
            const char* end = at + n.value();
            while (at < end) {
                auto* lf = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)));
                const char* stop = lf ? lf : end;
                if (scanner_.dropping()) {
                    // Most output: skip it line by line without a look inside.
                    if (!lf) break;
                    scanner_ = PortLineScanner();
                } else {
                    scanner_.feed(std::string_view(at, std::size_t(stop - at)));
                    if (!lf) break;
                    // A carriage return before the line feed is white space to the scanner.
                    if (auto port = scanner_.end_line()) take(*port);
                }
                at = lf + 1;
                // A line that cannot start "PORT=" is dropped at its first byte.
                if (at < end && *at != 'P') scanner_.drop_line();
            }
        }
        // The last line, if it has no line feed.
        if (auto port = scanner_.end_line()) take(*port);
    }

private:
    fw::process::PipeReader out_;
    std::vector<std::uint8_t> buf_;
    PortLineScanner scanner_;
};

}  // namespace

void read_sidecar_output(fw::AppHandle app, PortState port, fw::process::PipeReader out) {
    LineReader(std::move(out)).run([&](std::uint16_t value) {
        {
            std::lock_guard lock(port.shared->mutex);
            port.shared->value = value;
        }
        emit_quietly(app, "agent-ready", value);
    });
}

void watch_sidecar(const fw::AppHandle& app, const AgentProcessState& agent) {
    for (;;) {
        std::this_thread::sleep_for(kWatchInterval);
        std::lock_guard lock(agent.shared->mutex);
        auto& slot = agent.shared->value;
        if (!slot) return;
        auto status = slot->try_wait();
        if (!status) return;
        if (!status.value()) continue;
        emit_quietly(app, "agent-crashed", nullptr);
        slot.reset();
        return;
    }
}

void stop_agent(const AgentProcessState& agent) {
    std::lock_guard lock(agent.shared->mutex);
    if (auto child = std::exchange(agent.shared->value, std::nullopt)) (void)child->kill();
    // The child's handles close here, still under the lock.
}

void spawn_sidecar(const fw::AppHandle& app, PortState port, AgentProcessState agent) {
    auto dir = app.resource_dir();
    if (!dir) fw::fail_start("no resource dir: " + dir.error().message);

    fw::process::Command command;
    command.program = dir.value() / "app-image" / "Orvel Agent" / fw::process::executable_file_name("Orvel Agent");
    command.pipe_stdout = true;
    auto child = fw::process::spawn(command);
    if (!child) fw::fail_start("failed to spawn Orvel Agent sidecar: " + child.error().message);
    auto out = child->take_stdout();
    if (!out) fw::fail_start("no stdout from sidecar");

    {
        std::lock_guard lock(agent.shared->mutex);
        agent.shared->value = std::move(child).value();
    }

    try {
        std::thread(read_sidecar_output, app, std::move(port), std::move(*out)).detach();
        std::thread(watch_sidecar, app, std::move(agent)).detach();
    } catch (const std::system_error& e) {
        fw::fail_start("failed to spawn thread: " + fw::process::describe_os_error(e.code().value()));
    }
}
