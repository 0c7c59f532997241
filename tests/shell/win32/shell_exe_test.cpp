// The shell's executable under Wine, which has no WebView2: it shows the
// "Error" dialog that points to the runtime's download page, ends after the
// dialog is closed with Escape, before the agent is started, and leaves no
// process behind.
#include <windows.h>
#include <gtest/gtest.h>
#include <tlhelp32.h>
#include <chrono>

#include "env.hpp"
#include "files.hpp"
#include "loop.hpp"
#include "wait.hpp"
#include "win32/desktop.hpp"
#include "win32/wide.hpp"

namespace {

using namespace support;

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

// Escape as an operator presses it: to the window in front, from the keyboard.
void press_escape(HWND window) {
    SetForegroundWindow(window);
    INPUT keys[2]{};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

TEST(ShellExecutable, ShowsTheErrorDialogThatEscapeClosesThenEndsWithCode101BeforeTheAgent) {
    // The stand-in agent beside it would leave this file if it were started.
    auto dir = fresh_dir("shell-exe");
    ScopedEnv marker(L"STAND_IN_REPORT", (dir / "agent-started").native());
    ScopedEnv lives(L"STAND_IN_WAIT_MS", L"60000");

    Running shell(exe_dir() / "orvel-agent-shell.exe");
    ASSERT_TRUE(shell.started());
    std::vector<void*> dialogs;
    ASSERT_TRUE(wait_until([&] { return !(dialogs = windows_titled(shell.pid(), L"Error")).empty(); }, 60s))
        << "no dialog titled \"Error\"";
    ASSERT_EQ(dialogs.size(), 1u);
    std::string text = fw::win32::narrow(texts_of(dialogs[0]));
    EXPECT_NE(text.find("WebView2 runtime is not available"), std::string::npos) << text;
    EXPECT_NE(text.find("this build has no web view"), std::string::npos) << text;
    EXPECT_NE(text.find("https://developer.microsoft.com/microsoft-edge/webview2/"), std::string::npos) << text;

    // Open, the dialog holds the start: nothing has ended and no agent runs.
    EXPECT_TRUE(shell.running());
    // Pressed again while the dialog stays: a busy desktop may bring it to the
    // front late, and a key that reached no dialog closes nothing.
    auto dialog = static_cast<HWND>(dialogs[0]);
    auto pressed = std::chrono::steady_clock::now() - 1h;
    ASSERT_TRUE(wait_until(
        [&] {
            if (!IsWindow(dialog)) return true;
            if (std::chrono::steady_clock::now() - pressed > 2s) {
                press_escape(dialog);
                pressed = std::chrono::steady_clock::now();
            }
            return false;
        },
        60s))
        << "Escape did not close the dialog";

    Finished run = shell.finish(60s);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exit_code, 101u);
    while (!run.err.empty() && (run.err.back() == '\n' || run.err.back() == '\r')) run.err.pop_back();
    EXPECT_EQ(run.err,
              "Failed to setup app: the Microsoft Edge WebView2 runtime is not available: this build has no web view");
    EXPECT_FALSE(std::filesystem::exists(dir / "agent-started"));
    EXPECT_TRUE(wait_until([] { return processes_named(L"orvel-agent-shell.exe") == 0; }, 60s));
    EXPECT_EQ(processes_named(L"Orvel Agent.exe"), 0);
}

}  // namespace
