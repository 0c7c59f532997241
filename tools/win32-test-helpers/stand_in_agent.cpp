// A stand-in for the agent, steered by its environment:
//   STAND_IN_LINES      lines to write on standard output, separated by "|",
//                       each ended by CR LF as Windows programs write them
//   STAND_IN_WAIT_MS    how long to live after writing (default 0)
//   STAND_IN_EXIT_CODE  the exit code (default 0)
//   STAND_IN_REPORT     a file to write at start: the argument count, and
//                       whether the handle STAND_IN_PROBE_HANDLE names is open
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void report(const char* path, int argc) {
    std::string probe = env("STAND_IN_PROBE_HANDLE");
    std::string held = "none";
    if (!probe.empty()) {
        DWORD flags = 0;
        auto h = reinterpret_cast<HANDLE>(std::strtoull(probe.c_str(), nullptr, 10));
        held = GetHandleInformation(h, &flags) ? "held" : "absent";
    }
    std::string tmp = std::string(path) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
        std::fprintf(f, "args=%d\nprobe=%s\n", argc - 1, held.c_str());
        std::fclose(f);
        MoveFileExA(tmp.c_str(), path, MOVEFILE_REPLACE_EXISTING);
    }
}

}  // namespace

int main(int argc, char**) {
    if (std::string path = env("STAND_IN_REPORT"); !path.empty()) report(path.c_str(), argc);

    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::string lines = env("STAND_IN_LINES");
    std::size_t begin = 0;
    while (!lines.empty() && begin <= lines.size()) {
        std::size_t end = lines.find('|', begin);
        if (end == std::string::npos) end = lines.size();
        std::string line = lines.substr(begin, end - begin) + "\r\n";
        DWORD written = 0;
        WriteFile(out, line.data(), DWORD(line.size()), &written, nullptr);
        begin = end + 1;
    }
    Sleep(DWORD(std::atoi(env("STAND_IN_WAIT_MS").c_str())));
    return std::atoi(env("STAND_IN_EXIT_CODE").c_str());
}
