// The shell's supervision under load, on the headless runtime with real
// children and pipes:
//  1. from the agent's write of a port line to "agent-ready" reaching the loop;
//  2. the reader's throughput on 100 MB of agent output, next to `cat | cat`
//     and to draining the same pipe without looking at it; the peak memory
//     while one 256 MiB port line is read;
//  3. 1,000 restarts: time per restart; descriptors, children and threads
//     before and after.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "agent.hpp"
#include "files.hpp"
#include "framework/process.hpp"
#include "framework/testing.hpp"
#include "loop.hpp"
#include "shell.hpp"
#include "state.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using Loop = support::LoopApp;

// Port-writer stamps its writes with CLOCK_MONOTONIC, so subtracting these stamps from them
// assumes steady_clock reads that same clock, as it does on Linux with the common standard
// libraries.
long long ns(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Sorts a copy and takes index min(size - 1, floor(p * size)); v must not be empty. With 500
// values, p = 0.99 picks index 495, and p = 1.0 gives 500, clamped to 499, the maximum.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// ---- 1 ----

void port_line_latency() {
    constexpr int kLines = 500;
    Loop loop(fw::testing::headless_builder());
    // The listener runs on the loop's thread while this thread reads delivered afterwards, so both
    // go through the mutex.
    std::mutex m;
    std::vector<long long> delivered;
    loop.on_loop([&] {
        loop.app().listen("agent-ready", [&](const fw::Json&) {
            std::lock_guard lock(m);
            delivered.push_back(ns(Clock::now()));
        });
        return 0;
    });
    loop.on_loop([] { return 0; });  // the listener is in place

    // The process id in the name keeps two runs at once from sharing the times file.
    auto times = std::filesystem::temp_directory_path() / ("port-writer-" + std::to_string(getpid()));
    auto child =
        fw::process::spawn({support::exe_dir() / "port-writer", {std::to_string(kLines), times.string()}, true});
    if (!child) throw std::runtime_error(child.error().message);
    PortState port;
    // The same reader the shell uses for the agent's output, fed by the writer's pipe.
    read_sidecar_output(loop.app(), port, std::move(*child->take_stdout()));
    while (!child->try_wait().value()) std::this_thread::sleep_for(1ms);
    // Queued after the last emit, so it runs only once the earlier agent-ready deliveries have
    // been handed to the loop.
    loop.on_loop([] { return 0; });

    std::vector<long long> written;
    std::ifstream in(times);
    for (long long t; in >> t;) written.push_back(t);
    std::filesystem::remove(times);
    std::vector<double> us;
    // Pairs the i-th write with the i-th delivery; if only 498 of 500 lines arrived, 498 samples
    // are kept.
    for (std::size_t i = 0; i < std::min(written.size(), delivered.size()); ++i)
        us.push_back(double(delivered[i] - written[i]) / 1000.0);
    std::printf(
        "port line -> \"agent-ready\" on the loop, %zu lines: median %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us\n",
        us.size(), percentile(us, 0.5), percentile(us, 0.9), percentile(us, 0.99), percentile(us, 1.0));
}

// ---- 2 ----

std::filesystem::path make_output(std::size_t bytes) {
    auto path = std::filesystem::temp_directory_path() / ("agent-output-" + std::to_string(getpid()));
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    for (long i = 0; written < bytes; ++i) {
        // Every 10,000th line is a CRLF-ended port line, so i = 0 gives PORT=1024 and i = 10000
        // gives PORT=11024; all other lines are log text ending in LF.
        std::string line = i % 10000 == 0 ? "PORT=" + std::to_string(1024 + i % 60000) + "\r\n"
                                          : "2026-12-15T19:00:00.000Z INFO spooler job " + std::to_string(i) +
                                                " printed on Caja_TM-T20III in " + std::to_string(i % 97) + " ms\n";
        out << line;
        // The loop stops once written reaches bytes, so the file can overshoot by one line; the
        // actual file size is measured afterwards.
        written += line.size();
    }
    return path;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

// Runs alternate so that a busy neighbour weighs on each side alike.
void reader_throughput() {
    // Decimal megabytes, matching the MB/s figures printed below.
    constexpr std::size_t kBytes = std::size_t{100} * 1000 * 1000;
    constexpr int kRuns = 5;
    auto file = make_output(kBytes);
    double mb = double(std::filesystem::file_size(file)) / 1e6;
    Loop loop(fw::testing::headless_builder());
    std::vector<double> reader, drain, cat, ratio;
    for (int round = 0; round < kRuns; ++round) {
        {
            // The clock starts before the spawn, so each measured side includes one process start.
            auto start = Clock::now();
            auto child = fw::process::spawn({"/bin/cat", {file.string()}, true});
            PortState port;
            read_sidecar_output(loop.app(), port, std::move(*child->take_stdout()));
            reader.push_back(seconds_since(start));
        }
        {
            // One process start on each side, as above.
            std::string cmd = "cat '" + file.string() + "' | cat > /dev/null";
            auto start = Clock::now();
            if (std::system(cmd.c_str()) != 0) throw std::runtime_error("cat | cat failed");
            cat.push_back(seconds_since(start));
        }
        {
            auto start = Clock::now();
            auto child = fw::process::spawn({"/bin/cat", {file.string()}, true});
            auto out = child->take_stdout();
            std::vector<std::uint8_t> buf(8192);
            // Reads the pipe to end of file and discards the bytes, giving the pipe's cost without
            // any parsing.
            while (out->read(buf).value() > 0) {}
            drain.push_back(seconds_since(start));
        }
        // Above 1 means the reader beat cat | cat in that round: cat at 0.5 s against the reader
        // at 0.4 s gives 1.25.
        ratio.push_back(cat.back() / reader.back());
    }
    // Lets the loop run whatever the readers handed to it before the file goes.
    loop.on_loop([] { return 0; });
    std::filesystem::remove(file);
    // Lowest and highest of the five ratios.
    auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return std::make_pair(v.front(), v.back());
    };
    auto [rlo, rhi] = spread(ratio);
    std::printf(
        "%.0f MB of agent output, median of %d alternating runs: reader %.0f MB/s; cat | cat %.0f MB/s; "
        "the same pipe drained unread %.0f MB/s\n",
        mb, kRuns, mb / median(reader), mb / median(cat), mb / median(drain));
    std::printf("  reader / cat | cat: %.2f x (runs %.2f to %.2f)\n", median(ratio), rlo, rhi);
}

// Returns the kB figure after the key, since stol skips the padding, or -1 when no line starts
// with the key.
long status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(key)) return std::stol(line.substr(std::strlen(key)));
    return -1;
}

// The peak resident size while one 256 MiB port line is read, above the
// resident size before it.
void long_port_line() {
    constexpr long kZeros = 256L * 1024 * 1024;
    Loop loop(fw::testing::headless_builder());
    // Produces a single line: "PORT= ", then 256 MiB of the character 0, then "8080" and a
    // newline.
    std::string script = "printf 'PORT= '; head -c " + std::to_string(kZeros) + " /dev/zero | tr '\\0' 0; echo 8080";
    auto child = fw::process::spawn({"/bin/sh", {"-c", script}, true});
    PortState port;
    // Done before reading VmRSS, so the later VmHWM peak covers only the read and the rise
    // excludes earlier work.
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak
    long before = status_kib("VmRSS:");
    auto start = Clock::now();
    read_sidecar_output(loop.app(), port, std::move(*child->take_stdout()));
    double secs = seconds_since(start);
    long peak = status_kib("VmHWM:");
    loop.on_loop([] { return 0; });
    std::printf(
        "one port line of 256 MiB of leading zeros: port %u in %.2f s; resident memory rose by %ld KiB "
        "(%ld KiB before, peak %ld KiB)\n",
        unsigned(port.shared->value), secs, peak - before, before, peak);
}

// ---- 3 ----

int count_entries(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        // Names beginning with a dot are skipped, which removes "." and "..".
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// Each thread has its own children list, so summing over every task counts children started from
// any thread.
int children() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/children");
            for (long pid; in >> pid;) ++n;
        }
        closedir(d);
    }
    return n;
}

struct Census {
    int fds, children, threads;
};
// One descriptor is subtracted for the directory that opendir holds open on /proc/self/fd during
// the count.
Census census() { return {count_entries("/proc/self/fd") - 1, children(), count_entries("/proc/self/task")}; }

void restarts() {
    constexpr int kRestarts = 1000;
    ShellState state;
    PortState& port = state.port;
    AgentProcessState& agent = state.agent;
    auto builder = fw::testing::headless_builder();
    // Log-in entry, setup and hide-on-close are off, so only the agent's supervision is exercised.
    configure(builder, state, {.login_start = false, .setup = false, .close_hides = false});
    Loop loop(std::move(builder));
    // The same envelope a page sends to the restart command.
    const std::string envelope = R"({"id":1,"cmd":"restart_agent","args":{}})";

    loop.on_loop([&] {
        spawn_sidecar(loop.app(), port, agent);
        return 0;
    });
    // Lets the first agent and its reader settle before the baseline census.
    std::this_thread::sleep_for(500ms);
    Census before = census();

    std::vector<double> ms;
    auto all = Clock::now();
    for (int i = 0; i < kRestarts; ++i) {
        auto start = Clock::now();
        // Each restart goes through the page-call path from the main window at the local origin,
        // timed until on_loop returns.
        loop.on_loop([&] { return fw::testing::call_from_page(loop.app(), "main", "app://localhost", envelope); });
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    double total = seconds_since(all);
    // Killed agents are reaped, and their readers end, in the background.
    auto deadline = Clock::now() + 10s;
    while (census().children > before.children && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(500ms);
    Census after = census();

    stop_agent(agent);
    std::this_thread::sleep_for(2500ms);  // every watcher wakes once more and finds the slot empty
    Census stopped = census();

    std::printf("%d restarts in %.2f s: %.2f ms each on average, median %.2f ms, p99 %.2f ms\n", kRestarts, total,
                total * 1000 / kRestarts, percentile(ms, 0.5), percentile(ms, 0.99));
    std::printf("  before: %d descriptors, %d children, %d threads\n", before.fds, before.children, before.threads);
    std::printf("  after:  %d descriptors, %d children, %d threads (the old watchers poll the new agent)\n", after.fds,
                after.children, after.threads);
    std::printf("  agent stopped, 2.5 s later: %d descriptors, %d children, %d threads\n", stopped.fds,
                stopped.children, stopped.threads);
}

}  // namespace

int main() {
    port_line_latency();
    reader_throughput();
    long_port_line();
    restarts();
    return 0;
}
