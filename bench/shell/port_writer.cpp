// port-writer <count> <times-file>: writes "PORT=<i>" lines to standard output
// one at a time, a little apart, and afterwards the CLOCK_MONOTONIC time of
// each write (nanoseconds, one per line) to times-file.
#include <unistd.h>
#include <ctime>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static long long now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    int count = std::stoi(argv[1]);
    std::vector<long long> times;
    for (int i = 1; i <= count; ++i) {
        usleep(2000);  // each line alone in the pipe, as an agent writes it
        std::string line = "PORT=" + std::to_string(i) + "\n";
        times.push_back(now_ns());
        if (write(STDOUT_FILENO, line.data(), line.size()) != ssize_t(line.size())) return 1;
    }
    FILE* f = std::fopen(argv[2], "w");
    if (!f) return 1;
    for (long long t : times) std::fprintf(f, "%lld\n", t);
    std::fclose(f);
    return 0;
}
