#pragma once
// The shell's own wiring on the headless runtime, with its loop on a thread of
// its own; and the shared helpers the shell's tests use beside it.
#include <cstdint>
#include <string>
#include <vector>

#include "env.hpp"
#include "files.hpp"
#include "framework/testing.hpp"
#include "loop.hpp"
#include "shell.hpp"
#include "wait.hpp"

namespace support {

// The events the shell sends the page about its agent.
inline const std::vector<std::string> kAgentEvents = {"agent-ready", "agent-crashed"};

// Both states and the command handler; no log-in start entry, no agent, no
// window handler unless a test asks.
inline constexpr Wiring kHeadless{.login_start = false, .setup = false, .close_hides = false};

namespace detail {
struct HoldsShellState {
    ShellState shell_state;
};
}  // namespace detail

// Records the agent's events from the start. Kills whatever agent is left at the end.
class ShellApp : private detail::HoldsShellState, public LoopApp {
public:
    explicit ShellApp(Wiring wiring = kHeadless, fw::Builder builder = fw::testing::headless_builder(),
                      fw::Context context = fw::testing::minimal_context());
    ~ShellApp();

    PortState port = shell_state.port;
    AgentProcessState agent = shell_state.agent;

    std::uint16_t port_value();
    // The pid of the agent in the slot, or -1.
    long agent_pid();
};

}  // namespace support
