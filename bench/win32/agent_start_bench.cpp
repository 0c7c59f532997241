// Time from starting the agent to reading its port line through the pipe:
// the stand-in agent beside this program, or the program given with its
// arguments. Prints the fastest, the median and the slowest of the runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Microseconds until a line beginning with "PORT=" has arrived, or -1.
double one_start(const fw::process::Command& command) {
    auto t0 = Clock::now();
    auto child = fw::process::spawn(command);
    if (!child) {
        std::fprintf(stderr, "%s\n", child.error().message.c_str());
        return -1;
    }
    auto out = child->take_stdout();
    std::string line;
    std::vector<std::uint8_t> buf(8192);
    double us = -1;
    for (bool found = false; !found;) {
        auto n = out->read(buf);
        if (!n || n.value() == 0) break;
        for (std::size_t i = 0; i < n.value() && !found; ++i) {
            if (buf[i] != '\n') {
                line.push_back(char(buf[i]));
                continue;
            }
            found = line.starts_with("PORT=");
            line.clear();
        }
        if (found) us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    }
    (void)child->kill();
    while (true) {
        auto s = child->try_wait();
        if (!s || s.value()) break;
    }
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    fw::process::Command command;
    command.pipe_stdout = true;
    if (argc > 1) {
        command.program = argv[1];
        command.args.assign(argv + 2, argv + argc);
    } else {
#ifdef _WIN32
        _putenv("STAND_IN_LINES=PORT=8080");
        _putenv("STAND_IN_WAIT_MS=10000");
        std::string dir = std::string(argv[0]);
        dir = dir.substr(0, dir.find_last_of("\\/") + 1);
        command.program = std::filesystem::path(dir) / "app-image" / "Orvel Agent" / "Orvel Agent.exe";
#else
        std::fprintf(stderr, "usage: agent_start_bench PROGRAM [ARGS...]\n");
        return 2;
#endif
    }
    constexpr int kRuns = 40;
    std::vector<double> runs;
    one_start(command);  // warm the file cache
    for (int i = 0; i < kRuns; ++i) {
        double us = one_start(command);
        if (us < 0) return 1;
        runs.push_back(us);
    }
    std::sort(runs.begin(), runs.end());
    std::printf("agent start to port line, %d runs: fastest %.2f ms, median %.2f ms, slowest %.2f ms\n", kRuns,
                runs.front() / 1000, runs[runs.size() / 2] / 1000, runs.back() / 1000);
    return 0;
}
