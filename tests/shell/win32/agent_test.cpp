// The shell's agent on Windows, with the stand-in agent as a real child: its
// CR LF lines through the real pipe to the shell's reader, a restart from the
// page, and a missing agent at start.
#include <windows.h>
#include <gtest/gtest.h>

#include "agent.hpp"
#include "files.hpp"
#include "support.hpp"
#include "wait.hpp"
#include "win32/desktop.hpp"

namespace {

using namespace support;

TEST(Processes, PortLinesWithCrLfReachTheReaderAndTheEndIsReported) {
    ScopedEnv lines(L"STAND_IN_LINES", L"starting|PORT=8080|PORT=  9090 \t|PORT=70000|PORT=+00443");
    PortState port;
    AgentProcessState agent;
    LoopApp loop(fw::testing::headless_builder(), fw::testing::minimal_context(), kAgentEvents);
    ASSERT_TRUE(loop.ok()) << loop.build_error();
    loop.on_loop([&] { spawn_sidecar(loop.app(), port, agent); });

    // The agent ends after writing; its watcher reports that 2 s after the start.
    ASSERT_TRUE(wait_until([&] { return !loop.events("agent-crashed").empty(); }));
    EXPECT_EQ(loop.events("agent-ready"), (std::vector<fw::Json>{8080, 9090, 443}));
    std::lock_guard lock(port.shared->mutex);
    EXPECT_EQ(port.shared->value, 443);
}

TEST(Processes, RestartTerminatesTheOldAgentWithoutReportingIt) {
    ScopedEnv wait(L"STAND_IN_WAIT_MS", L"60000");
    ScopedEnv lines(L"STAND_IN_LINES", L"PORT=8080");
    ShellApp loop;
    PortState& port = loop.port;
    AgentProcessState& agent = loop.agent;
    loop.on_loop([&] { spawn_sidecar(loop.app(), port, agent); });
    ASSERT_TRUE(wait_until([&] { return loop.events("agent-ready").size() == 1; }));

    DWORD old_pid = loop.on_loop([&] {
        std::lock_guard lock(agent.shared->mutex);
        return DWORD(agent.shared->value->id());
    });
    HANDLE old = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, old_pid);
    ASSERT_NE(old, nullptr);
    std::string reply = loop.on_loop([&] {
        return fw::testing::call_from_page(loop.app(), "main", "app://localhost",
                                           R"({"id":1,"cmd":"restart_agent","args":{}})");
    });
    EXPECT_EQ(fw::Json::parse(reply), (fw::Json{{"id", 1}, {"ok", true}, {"value", nullptr}}));

    ASSERT_EQ(WaitForSingleObject(old, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(old, &code);
    EXPECT_EQ(code, 1u);
    CloseHandle(old);
    // The new agent's port line; and past every watcher's next check, no end reported.
    ASSERT_TRUE(wait_until([&] { return loop.events("agent-ready").size() == 2; }));
    Sleep(3000);
    EXPECT_TRUE(loop.events("agent-crashed").empty());
    loop.on_loop([&] { stop_agent(agent); });
}

TEST(Processes, AMissingAgentEndsTheShellWithErrorTwo) {
    // The probe starts the agent from its own folder, which has none.
    auto probe = exe_dir() / "missing-agent" / "missing-agent-probe.exe";
    Finished run = run_capturing_stderr(probe);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exit_code, 101u);
    EXPECT_TRUE(run.err.starts_with("failed to spawn Orvel Agent sidecar: ")) << run.err;
    EXPECT_NE(run.err.find(" (os error 2)"), std::string::npos) << run.err;
}

}  // namespace
