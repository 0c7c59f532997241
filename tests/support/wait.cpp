/*
 * Polls a condition or a process until it holds or a deadline passes.
 */
#include "wait.hpp"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include <cerrno>
#include <string>
#endif

namespace support {

bool wait_until(const std::function<bool()>& condition, std::chrono::steady_clock::duration timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before the deadline, so even a zero timeout tries once. With 20 ms
    // sleeps between tries, 60 s allows about 3000 tries.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool process_gone(long pid) {
#ifdef _WIN32
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    // ERROR_INVALID_PARAMETER means no process has that id; any other failure to open counts as
    // not gone.
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
#else
    // A zombie still has its /proc entry; a reaped child has none.
    struct stat st {};
    return stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0 && errno == ENOENT;
#endif
}

bool wait_gone(long pid, std::chrono::steady_clock::duration timeout) {
    return wait_until([&] { return process_gone(pid); }, timeout);
}

}  // namespace support
