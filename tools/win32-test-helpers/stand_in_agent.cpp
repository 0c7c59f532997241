// A stand-in for the agent, steered by its environment:
//   STAND_IN_LINES      lines to write on standard output, separated by "|",
//                       each ended by CR LF as Windows programs write them
//   STAND_IN_WAIT_MS    how long to live after writing (default 0)
//   STAND_IN_EXIT_CODE  the exit code (default 0)
//   STAND_IN_REPORT     a file to write at start: the argument count, and
//                       whether the handle STAND_IN_PROBE_HANDLE names is open
//   STAND_IN_HELPER     a file to write the id of a helper into: a copy of
//                       this program that it starts first and never waits for,
//                       which lives a minute
#include <windows.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// An unset or malformed number reads as 0.
int number(const std::string& text) {
    int value = 0;
    (void)std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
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

void start_helper(const std::string& pid_file) {
    wchar_t self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return;
    SetEnvironmentVariableW(L"STAND_IN_HELPER", nullptr);
    SetEnvironmentVariableW(L"STAND_IN_REPORT", nullptr);
    SetEnvironmentVariableW(L"STAND_IN_LINES", nullptr);
    SetEnvironmentVariableW(L"STAND_IN_WAIT_MS", L"60000");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::string tmp = pid_file + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
        std::fprintf(f, "%lu", static_cast<unsigned long>(pi.dwProcessId));
        std::fclose(f);
        MoveFileExA(tmp.c_str(), pid_file.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
}

}  // namespace

int main(int argc, char**) {
    if (std::string path = env("STAND_IN_REPORT"); !path.empty()) report(path.c_str(), argc);
    // Read before the helper's start changes the environment.
    const std::string lines = env("STAND_IN_LINES");
    const std::string wait_ms = env("STAND_IN_WAIT_MS");
    if (std::string path = env("STAND_IN_HELPER"); !path.empty()) start_helper(path);

    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::size_t begin = 0;
    while (!lines.empty() && begin <= lines.size()) {
        std::size_t end = lines.find('|', begin);
        if (end == std::string::npos) end = lines.size();
        std::string line = lines.substr(begin, end - begin) + "\r\n";
        DWORD written = 0;
        WriteFile(out, line.data(), DWORD(line.size()), &written, nullptr);
        begin = end + 1;
    }
    Sleep(DWORD(number(wait_ms)));
    return number(env("STAND_IN_EXIT_CODE"));
}
