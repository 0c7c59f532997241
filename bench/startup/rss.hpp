#pragma once
// Process-tree figures read from /proc.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

inline std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> out;
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t c;
    while (f >> c) out.push_back(c);
    return out;
}

// Proportional set size: shared pages count once across the web processes.
inline long rss_kib(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
    return 0;
}

// The process and all its descendants.
inline long tree_rss_kib(pid_t pid) {
    long total = rss_kib(pid);
    for (pid_t c : children_of(pid)) total += tree_rss_kib(c);
    return total;
}

// When this process was started, from /proc/self/stat and the boot time.
inline std::chrono::system_clock::time_point process_start_time() {
    std::ifstream stat("/proc/self/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream rest(s.substr(s.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 22; ++i) rest >> field;
    unsigned long long start_ticks;
    rest >> start_ticks;
    std::ifstream up("/proc/stat");
    std::string key;
    long long btime = 0;
    while (up >> key)
        if (key == "btime") {
            up >> btime;
            break;
        }
    double secs = btime + double(start_ticks) / sysconf(_SC_CLK_TCK);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(secs)));
}

}  // namespace bench
