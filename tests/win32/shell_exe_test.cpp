// The shell's executable under Wine, which has no WebView2: it ends at start
// as the framework does when the web view runtime is missing, before the
// agent is started, and leaves no process behind.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include "support.hpp"

namespace {

using namespace win32_test;

int processes_named(const std::wstring& name) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    int n = 0;
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
        if (_wcsicmp(e.szExeFile, name.c_str()) == 0) ++n;
    CloseHandle(snap);
    return n;
}

TEST(ShellExecutable, EndsAtStartWithCode101AndTheMissingWebViewsMessage) {
    // The stand-in agent beside it would leave this file if it were started.
    auto dir = fresh_dir("shell-exe");
    ScopedEnv marker(L"STAND_IN_REPORT", (dir / "agent-started").native());
    ScopedEnv lives(L"STAND_IN_WAIT_MS", L"60000");

    Finished run = run_capturing_stderr(exe_dir() / "orvel-agent-shell.exe");
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exit_code, 101u);
    EXPECT_TRUE(run.err.starts_with("Failed to setup app: ")) << run.err;
    EXPECT_NE(run.err.find("WebView2"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "agent-started"));
    EXPECT_EQ(processes_named(L"orvel-agent-shell.exe"), 0);
    EXPECT_EQ(processes_named(L"Orvel Agent.exe"), 0);
}

}  // namespace
