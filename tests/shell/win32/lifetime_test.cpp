// No agent outlives the shell on Windows: the agent started by the shell's
// own start code ends when the shell's process is terminated, and a log-off
// ends the shell through its exit path. The probe stands in for the shell.
#include <windows.h>
#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <optional>
#include <string>

#include "env.hpp"
#include "files.hpp"
#include "framework/process.hpp"
#include "loop.hpp"
#include "wait.hpp"
#include "win32/desktop.hpp"

namespace {

using namespace support;

struct Probe {
    fw::process::Child child;
    fw::process::PipeReader out;
    std::string text;

    // Reads the probe's output until it holds `what` or ends.
    bool read_until(const std::string& what) {
        std::vector<std::uint8_t> buf(512);
        while (text.find(what) == std::string::npos) {
            auto n = out.read(buf);
            if (!n || n.value() == 0) return false;
            text.append(reinterpret_cast<const char*>(buf.data()), n.value());
        }
        return true;
    }
};

std::filesystem::path stand_in_agent() { return exe_dir() / "app-image" / "Orvel Agent" / "Orvel Agent.exe"; }

std::optional<Probe> start_probe(std::vector<std::string> args = {}) {
    auto child = fw::process::spawn({exe_dir() / "lifetime-probe.exe", std::move(args), true});
    if (!child) {
        ADD_FAILURE() << child.error().message;
        return std::nullopt;
    }
    auto out = child->take_stdout();
    return Probe{std::move(child).value(), std::move(*out), {}};
}

// The agent's process, opened from the id the probe printed.
HANDLE open_agent(Probe& probe) {
    if (!probe.read_until("\n")) return nullptr;
    auto at = probe.text.find("agent=");
    if (at == std::string::npos) return nullptr;
    DWORD pid = std::stoul(probe.text.substr(at + 6));
    return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
}

struct Found {
    DWORD pid;
    HWND hwnd = nullptr;
};

// The framework's hidden top-level window in the probe's process, which hears the session's end.
HWND loop_window(DWORD pid) {
    Found found{pid};
    wait_until([&] {
        EnumWindows(
            [](HWND hwnd, LPARAM lp) -> BOOL {
                auto* f = reinterpret_cast<Found*>(lp);
                DWORD owner = 0;
                GetWindowThreadProcessId(hwnd, &owner);
                wchar_t name[64] = {};
                GetClassNameW(hwnd, name, 64);
                if (owner != f->pid || std::wstring(name) != L"fw-session") return TRUE;
                f->hwnd = hwnd;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found.hwnd != nullptr;
    });
    return found.hwnd;
}

// The processes that parent started, by the system's list.
std::vector<DWORD> children_of(DWORD parent) {
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == parent) found.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

// A probe running with its agent, which waits long enough to outlive it.
class Lifetime : public ::testing::Test {
protected:
    void SetUp() override { start({}); }
    void start(std::vector<std::string> args) {
        if (agent) CloseHandle(agent);
        probe = start_probe(std::move(args));
        ASSERT_TRUE(probe.has_value());
        agent = open_agent(*probe);
        ASSERT_NE(agent, nullptr) << probe->text;
    }
    void TearDown() override {
        if (agent) CloseHandle(agent);
    }
    // Ends the probe's process alone, as an end from outside the shell does;
    // the probe's kill would end its job, and with it all it started.
    bool terminate_probe() {
        HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(probe->child.id()));
        if (!h) return false;
        bool done = TerminateProcess(h, 1);
        CloseHandle(h);
        return done;
    }

    ScopedEnv wait{L"STAND_IN_WAIT_MS", L"120000"};
    std::optional<Probe> probe;
    HANDLE agent = nullptr;
};

TEST_F(Lifetime, TerminatingTheShellEndsItsAgent) {
    EXPECT_EQ(WaitForSingleObject(agent, 1000), WAIT_TIMEOUT) << "the agent runs";
    ASSERT_TRUE(terminate_probe());
    EXPECT_EQ(WaitForSingleObject(agent, 20000), WAIT_OBJECT_0) << "the agent ended with the shell";
}

TEST_F(Lifetime, TheFolderOpenerOutlivesTheShell) {
    ASSERT_TRUE(terminate_probe());
    ASSERT_EQ(WaitForSingleObject(agent, 20000), WAIT_OBJECT_0);
    // The stand-in agent as the opener: a program that waits as long as the agent does.
    ASSERT_NO_FATAL_FAILURE(start({stand_in_agent().string()}));
    ASSERT_TRUE(probe->read_until("opened=yes")) << probe->text;
    const DWORD probe_pid = DWORD(probe->child.id()), agent_pid = GetProcessId(agent);
    DWORD opener_pid = 0;
    for (DWORD pid : children_of(probe_pid))
        if (pid != agent_pid) opener_pid = pid;
    HANDLE opener = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, opener_pid);
    ASSERT_NE(opener, nullptr) << "the opener's process among the probe's children";

    ASSERT_TRUE(terminate_probe());
    EXPECT_EQ(WaitForSingleObject(agent, 20000), WAIT_OBJECT_0) << "the agent ended with the shell";
    EXPECT_EQ(WaitForSingleObject(opener, 2000), WAIT_TIMEOUT) << "the opener runs on";
    TerminateProcess(opener, 1);
    CloseHandle(opener);
}

TEST_F(Lifetime, LogOffEndsTheShellThroughItsExitPath) {
    HWND hwnd = loop_window(DWORD(probe->child.id()));
    ASSERT_NE(hwnd, nullptr);

    DWORD_PTR allowed = 0;
    ASSERT_TRUE(SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 20000, &allowed));
    EXPECT_EQ(allowed, TRUE);
    // The probe ends while it handles this one: no answer to wait for.
    PostMessageW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);

    EXPECT_TRUE(probe->read_until("exit\r\n")) << probe->text;  // the C runtime writes text mode
    std::optional<int> code;
    wait_until([&] {
        auto r = probe->child.try_wait();
        if (r.ok()) code = r.value();
        return code.has_value();
    });
    EXPECT_EQ(code, 0);
    // Killed by the exit event, with its exit code.
    ASSERT_EQ(WaitForSingleObject(agent, 20000), WAIT_OBJECT_0);
    DWORD agent_code = 0;
    GetExitCodeProcess(agent, &agent_code);
    EXPECT_EQ(agent_code, 1u);
}

}  // namespace
