// The watcher against real agents (the stand-in beside this executable) and
// real children. Its 2 s sleep is real, so these waits are generous.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "agent.hpp"
#include "framework/process.hpp"
#include "support.hpp"

namespace {

using namespace std::chrono_literals;
using support::ScopedEnv;
using support::ShellApp;

TEST(Watcher, AnAgentThatEndsByItselfIsReportedOnceTwoSecondsAfterItsStart) {
    ScopedEnv lines("DEV_AGENT_PORT_LINES", "PORT=8080\\n");
    // Well before the first check, but late enough for its port line under load.
    ScopedEnv exit_after("DEV_AGENT_EXIT_AFTER_MS", "1000");
    ScopedEnv exit_code("DEV_AGENT_EXIT_CODE", "0");
    ShellApp shell;
    auto started = support::Clock::now();
    shell.on_loop([&] { spawn_sidecar(shell.app(), shell.port, shell.agent); });

    ASSERT_TRUE(shell.wait_for_events("agent-crashed", 1));
    auto crashed = shell.received("agent-crashed");
    EXPECT_GE(crashed[0].at - started, 2s);
    EXPECT_TRUE(crashed[0].payload.is_null());
    EXPECT_EQ(shell.agent_pid(), -1);

    // Long enough for a second check by any watcher still running.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(shell.received("agent-crashed").size(), 1u);
    EXPECT_EQ(shell.port_value(), 8080) << "the last port outlives the agent";
    EXPECT_EQ(shell.call("get_port")["value"], 8080);
}

// Alive at the check at 2 s, gone at the one at 4 s: any other period puts the
// report elsewhere. Load only delays it, hence the wide upper bound.
TEST(Watcher, AnAgentThatEndsBetweenTwoChecksIsReportedAtTheSecond) {
    ScopedEnv exit_after("DEV_AGENT_EXIT_AFTER_MS", "2500");
    ShellApp shell;
    auto started = support::Clock::now();
    shell.on_loop([&] { spawn_sidecar(shell.app(), shell.port, shell.agent); });

    ASSERT_TRUE(shell.wait_for_events("agent-crashed", 1));
    auto after = shell.received("agent-crashed")[0].at - started;
    EXPECT_GE(after, 4s);
    EXPECT_LE(after, 5500ms);
}

TEST(Watcher, AnAgentKilledByRestartIsNeverReported) {
    ShellApp shell;
    shell.on_loop([&] { spawn_sidecar(shell.app(), shell.port, shell.agent); });
    long old_pid = shell.agent_pid();
    ASSERT_GT(old_pid, 0);
    ASSERT_EQ(shell.call("restart_agent")["value"], nullptr);

    EXPECT_TRUE(support::wait_gone(old_pid)) << "killed and reaped";
    std::this_thread::sleep_for(4500ms);  // two checks of both watchers
    EXPECT_TRUE(shell.received("agent-crashed").empty());
    EXPECT_GT(shell.agent_pid(), 0);
    EXPECT_NE(shell.agent_pid(), old_pid);
}

TEST(Watcher, FourWatchersReportTheEndOfTheLastAgentOnce) {
    ScopedEnv exit_after("DEV_AGENT_EXIT_AFTER_MS", "2500");
    ShellApp shell;
    shell.on_loop([&] { spawn_sidecar(shell.app(), shell.port, shell.agent); });
    for (int i = 0; i < 3; ++i) ASSERT_EQ(shell.call("restart_agent")["value"], nullptr);
    long last = shell.agent_pid();

    ASSERT_TRUE(shell.wait_for_events("agent-crashed", 1));
    std::this_thread::sleep_for(4500ms);  // every watcher has looked again by now
    EXPECT_EQ(shell.received("agent-crashed").size(), 1u);
    EXPECT_EQ(shell.agent_pid(), -1);
    EXPECT_TRUE(support::wait_gone(last));
}

// The watcher bodies run on joinable threads here, so that ending is visible.
class WatcherAlone : public ::testing::Test {
protected:
    support::LoopApp loop{fw::testing::headless_builder(), fw::testing::minimal_context(), support::kAgentEvents};
    AgentProcessState agent;
};

TEST_F(WatcherAlone, AnEmptySlotAtTheFirstCheckEndsItWithoutAnEvent) {
    std::thread watcher(watch_sidecar, loop.app(), agent);
    watcher.join();
    EXPECT_TRUE(loop.received("agent-crashed").empty());
}

TEST_F(WatcherAlone, AFailedCheckEndsItSilentlyAndLeavesTheChildInTheSlot) {
    auto child = fw::process::spawn({"/bin/true", {}, false});
    ASSERT_TRUE(child.ok());
    // Reaped behind its back: the check can no longer learn anything.
    ASSERT_EQ(waitpid(pid_t(child->id()), nullptr, 0), pid_t(child->id()));
    agent.shared->value = std::move(child).value();

    std::thread watcher(watch_sidecar, loop.app(), agent);
    watcher.join();
    EXPECT_TRUE(loop.received("agent-crashed").empty());
    EXPECT_TRUE(agent.shared->value.has_value());
}

TEST_F(WatcherAlone, AnyExitCodeCountsAsAnEnd) {
    auto child = fw::process::spawn({"/bin/sh", {"-c", "exit 3"}, false});
    ASSERT_TRUE(child.ok());
    agent.shared->value = std::move(child).value();
    std::thread watcher(watch_sidecar, loop.app(), agent);
    watcher.join();
    EXPECT_EQ(loop.received("agent-crashed").size(), 1u);
    EXPECT_FALSE(agent.shared->value.has_value());
}

}  // namespace
