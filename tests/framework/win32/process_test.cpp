// Child processes on Windows, with the stand-in agent as a real child: its
// CR LF lines through the real pipe to the shell's reader, the wait of
// time-out 0, terminating, and what the child inherits.
#include <gtest/gtest.h>
#include <windows.h>

#include "agent.hpp"
#include "commands.hpp"
#include "framework/process.hpp"
#include "state.hpp"
#include "support.hpp"

namespace {

using namespace win32_test;

std::filesystem::path stand_in_agent() { return exe_dir() / "app-image" / "Orvel Agent" / "Orvel Agent.exe"; }

fw::Result<std::optional<int>> wait_for_end(fw::process::Child& child) {
    fw::Result<std::optional<int>> status = std::optional<int>();
    eventually([&] {
        status = child.try_wait();
        return !status || status.value().has_value();
    });
    return status;
}

TEST(Processes, PortLinesWithCrLfReachTheReaderAndTheEndIsReported) {
    ScopedEnv lines(L"STAND_IN_LINES", L"starting|PORT=8080|PORT=  9090 \t|PORT=70000|PORT=+00443");
    PortState port;
    AgentProcessState agent;
    LoopApp loop(fw::testing::headless_builder(), fw::testing::minimal_context(), {"agent-ready", "agent-crashed"});
    ASSERT_TRUE(loop.ok()) << loop.build_error();
    loop.on_loop([&] { spawn_sidecar(loop.app(), port, agent); });

    // The agent ends after writing; its watcher reports that 2 s after the start.
    ASSERT_TRUE(eventually([&] { return !loop.events("agent-crashed").empty(); }));
    EXPECT_EQ(loop.events("agent-ready"), (std::vector<fw::Json>{8080, 9090, 443}));
    std::lock_guard lock(port.shared->mutex);
    EXPECT_EQ(port.shared->value, 443);
}

TEST(Processes, TheWaitOfTimeOutZeroGivesTheExitCodeOnceEnded) {
    ScopedEnv wait(L"STAND_IN_WAIT_MS", L"500");
    ScopedEnv code(L"STAND_IN_EXIT_CODE", L"7");
    auto child = fw::process::spawn({stand_in_agent(), {}, true});
    ASSERT_TRUE(child.ok()) << child.error().message;
    auto running = child->try_wait();
    ASSERT_TRUE(running.ok());
    EXPECT_FALSE(running.value().has_value());
    auto ended = wait_for_end(child.value());
    ASSERT_TRUE(ended.ok());
    EXPECT_EQ(ended.value(), 7);
}

TEST(Processes, KillEndsTheChildWithExitCodeOneAndAgainCountsAsDone) {
    ScopedEnv wait(L"STAND_IN_WAIT_MS", L"60000");
    auto child = fw::process::spawn({stand_in_agent(), {}, true});
    ASSERT_TRUE(child.ok()) << child.error().message;
    ASSERT_TRUE(child->kill().ok());
    auto ended = wait_for_end(child.value());
    ASSERT_TRUE(ended.ok());
    EXPECT_EQ(ended.value(), 1);
    EXPECT_TRUE(child->kill().ok());
}

TEST(Processes, TheChildGetsNoArgumentsAndOnlyTheHandlesMeantForIt) {
    // An inheritable handle of ours that a child started with plain
    // inheritance would hold too.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetHandleInformation(event, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    auto dir = fresh_dir("inherit");
    ScopedEnv probe(L"STAND_IN_PROBE_HANDLE", std::to_wstring(reinterpret_cast<std::uintptr_t>(event)));
    ScopedEnv report(L"STAND_IN_REPORT", (dir / "report.txt").native());
    ScopedEnv lines(L"STAND_IN_LINES", L"PORT=1");

    auto child = fw::process::spawn({stand_in_agent(), {}, true});
    ASSERT_TRUE(child.ok()) << child.error().message;
    auto out = child->take_stdout();
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(child->take_stdout().has_value());
    // The pipe ends when the child does: no other process holds its writing end.
    std::string text;
    std::vector<std::uint8_t> buf(8192);
    for (;;) {
        auto n = out->read(buf);
        ASSERT_TRUE(n.ok()) << n.error().message;
        if (n.value() == 0) break;
        text.append(reinterpret_cast<const char*>(buf.data()), n.value());
    }
    EXPECT_EQ(text, "PORT=1\r\n");
    ASSERT_TRUE(wait_for_end(child.value()).ok());
    EXPECT_EQ(read_file(dir / "report.txt"), "args=0\nprobe=absent\n");
    CloseHandle(event);
}

TEST(Processes, AMissingProgramIsTheSystemsErrorTwo) {
    auto child = fw::process::spawn({exe_dir() / "no such agent.exe", {}, true});
    ASSERT_FALSE(child.ok());
    EXPECT_EQ(child.error().os_code, 2);
    const std::string& m = child.error().message;
    EXPECT_TRUE(m.ends_with(" (os error 2)")) << m;
    EXPECT_GT(m.size(), std::string(" (os error 2)").size()) << "the system's message comes first";
}

TEST(Processes, ErrorTextsCarryTheSystemsMessageWithoutItsLineBreak) {
    for (int code : {2, 5, 193}) {
        std::string text = fw::process::describe_os_error(code);
        std::string suffix = " (os error " + std::to_string(code) + ")";
        EXPECT_TRUE(text.ends_with(suffix)) << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
}

TEST(Processes, RestartTerminatesTheOldAgentWithoutReportingIt) {
    ScopedEnv wait(L"STAND_IN_WAIT_MS", L"60000");
    ScopedEnv lines(L"STAND_IN_LINES", L"PORT=8080");
    PortState port;
    AgentProcessState agent;
    auto builder = fw::testing::headless_builder();
    builder.manage(port);
    builder.manage(agent);
    builder.invoke_handler(handle_invoke);
    LoopApp loop(std::move(builder), fw::testing::minimal_context(), {"agent-ready", "agent-crashed"});
    ASSERT_TRUE(loop.ok()) << loop.build_error();
    loop.on_loop([&] { spawn_sidecar(loop.app(), port, agent); });
    ASSERT_TRUE(eventually([&] { return loop.events("agent-ready").size() == 1; }));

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
    ASSERT_TRUE(eventually([&] { return loop.events("agent-ready").size() == 2; }));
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
