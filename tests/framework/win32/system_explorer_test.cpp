// With no stand-in beside this executable, "explorer" is the system's own.
// Wine's never ends by itself: the test ends it.
#include <windows.h>
#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <set>

#include "env.hpp"
#include "files.hpp"
#include "framework/process.hpp"
#include "loop.hpp"
#include "wait.hpp"
#include "win32/desktop.hpp"

namespace {

using namespace support;

std::set<DWORD> explorers() {
    std::set<DWORD> pids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
        if (_wcsicmp(e.szExeFile, L"explorer.exe") == 0) pids.insert(e.th32ProcessID);
    CloseHandle(snap);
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
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, started);
    ASSERT_NE(h, nullptr);
    TerminateProcess(h, 0);
    WaitForSingleObject(h, 10000);
    CloseHandle(h);
}

}  // namespace
