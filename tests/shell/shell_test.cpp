// The shell's wiring on a builder, on the headless runtime: what every
// caller gets, and what each part of the wiring adds.
#include <gtest/gtest.h>

#include "agent.hpp"
#include "framework/autostart.hpp"
#include "support.hpp"

namespace {

using namespace std::chrono_literals;
using support::ScopedEnv;
using support::ShellApp;

// Four facts read on the loop thread: both states are present, an autostart manager is present, at
// least one tray exists, and what request_close returns for the window "main", which only the
// program's wiring turns true.
struct Installed {
    bool states, login_start, tray, close_kept;
};

// Runs on the loop through on_loop, so the app's states are read on the app's own thread and the
// struct comes back by value.
Installed installed(ShellApp& shell) {
    return shell.on_loop([&] {
        const auto& app = shell.app();
        return Installed{app.try_state<PortState>() && app.try_state<AgentProcessState>(),
                         app.try_state<fw::autostart::Manager>() != nullptr, !fw::testing::trays(app).empty(),
                         fw::testing::request_close(app, "main")};
    });
}

// A default ShellApp is built with kHeadless, so only the states and the command handler are
// installed.
TEST(Wiring, EveryCallerGetsBothStatesAndThePagesCommands) {
    ShellApp shell;
    // Before any agent has reported a port, get_port answers 0; every reply echoes the id 1 that
    // call sends.
    EXPECT_EQ(shell.call("get_port"), (fw::Json{{"id", 1}, {"ok", true}, {"value", 0}}));
    EXPECT_EQ(shell.call("no_such_command"),
              (fw::Json{{"id", 1}, {"ok", false}, {"error", "Command no_such_command not found"}}));
    Installed got = installed(shell);  // last: the close request may end the window
    EXPECT_TRUE(got.states);
    // Nothing else: no log-in start, no agent, no tray, and a close request is the framework's.
    EXPECT_FALSE(got.login_start);
    // -1 is agent_pid's answer for an empty slot.
    EXPECT_EQ(shell.agent_pid(), -1);
    EXPECT_FALSE(got.tray);
    EXPECT_FALSE(got.close_kept);
}

// XDG_CONFIG_HOME points into a temporary folder, so the log-in entry is written there and not
// into the user's own configuration.
TEST(Wiring, TheProgramsWiringStartsTheAgentWritesTheEntryAddsTheTrayAndKeepsTheWindow) {
    support::TempDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
    ScopedEnv lines("DEV_AGENT_PORT_LINES", "PORT=8080\\n");
    ShellApp shell(Wiring{});
    // agent-ready arrives only after the set-up hook has started the agent and read a port line,
    // so the wiring is complete before it is inspected.
    ASSERT_TRUE(shell.wait_for_events("agent-ready", 1));
    Installed got = installed(shell);
    EXPECT_TRUE(got.states);
    EXPECT_TRUE(got.login_start);
    EXPECT_TRUE(std::filesystem::exists(config.path() / "autostart" / "Test App.desktop"));
    EXPECT_GT(shell.agent_pid(), 0);
    EXPECT_TRUE(got.tray);
    EXPECT_TRUE(got.close_kept);
    // The kept close leaves the window hidden rather than destroyed.
    EXPECT_FALSE(shell.on_loop([&] { return fw::testing::probe_window(shell.app(), "main").visible; }));
}

// Ready and ExitRequested are sent first and must leave the same agent running; only Exit empties
// the slot.
TEST(Wiring, TheExitHandlerStopsTheAgentAtTheExitOnly) {
    ShellApp shell;
    shell.on_loop([&] { spawn_sidecar(shell.app(), shell.port, shell.agent); });
    long pid = shell.agent_pid();
    ASSERT_GT(pid, 0);
    // Built from the shell's own state handles, so the handler's stop is seen by agent_pid.
    auto handler = exit_handler(ShellState{shell.port, shell.agent});
    for (auto kind : {fw::RunEvent::Kind::Ready, fw::RunEvent::Kind::ExitRequested}) {
        fw::RunEvent event(kind);
        shell.on_loop([&] { handler(shell.app(), event); });
        EXPECT_EQ(shell.agent_pid(), pid);
    }
    fw::RunEvent exit(fw::RunEvent::Kind::Exit);
    shell.on_loop([&] { handler(shell.app(), exit); });
    EXPECT_EQ(shell.agent_pid(), -1);
    // An empty slot alone could hide a live process; wait_gone checks that the process itself
    // ended.
    EXPECT_TRUE(support::wait_gone(pid));
}

}  // namespace
