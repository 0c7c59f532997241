// With no stand-in beside this executable, "explorer" is the system's own.
// Wine's never ends by itself: the test ends it.
#include <windows.h>
#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <set>
#include <string>

#include "env.hpp"
#include "files.hpp"
#include "framework/process.hpp"
#include "loop.hpp"
#include "wait.hpp"
#include "win32/desktop.hpp"
#include "win32/handle.hpp"

namespace {

using namespace support;

// Only the system's own, in the Windows folder (Wine's is in System32): the
// explorer tests' stand-in is an "explorer.exe" too, may run at the same
// time, and is not this test's to end.
bool is_system_explorer(DWORD pid) {
    fw::win32::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    if (!process || !QueryFullProcessImageNameW(process.get(), 0, image, &size)) return false;
    wchar_t windows[MAX_PATH];
    wchar_t system[MAX_PATH];
    const std::wstring in_windows = std::wstring(windows, GetWindowsDirectoryW(windows, MAX_PATH)) + L"\\explorer.exe";
    const std::wstring in_system = std::wstring(system, GetSystemDirectoryW(system, MAX_PATH)) + L"\\explorer.exe";
    return _wcsicmp(image, in_windows.c_str()) == 0 || _wcsicmp(image, in_system.c_str()) == 0;
}

std::set<DWORD> explorers() {
    std::set<DWORD> pids;
    fw::win32::Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap.get(), &e); more; more = Process32NextW(snap.get(), &e))
        if (_wcsicmp(e.szExeFile, L"explorer.exe") == 0 && is_system_explorer(e.th32ProcessID))
            pids.insert(e.th32ProcessID);
    return pids;
}

TEST(SystemExplorer, IsFoundByNameAndStarted) {
    ASSERT_FALSE(std::filesystem::exists(exe_dir() / "explorer.exe"));
    const auto before = explorers();
    ASSERT_TRUE(fw::process::spawn_detached("explorer", {"C:\\windows"}).ok());
    DWORD started = 0;
    ASSERT_TRUE(wait_until([&] {
        for (DWORD pid : explorers())
            if (!before.count(pid)) started = pid;
        return started != 0;
    }));
    fw::win32::Handle h(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, started));
    ASSERT_TRUE(h);
    TerminateProcess(h.get(), 0);
    WaitForSingleObject(h.get(), 10000);
}

}  // namespace
