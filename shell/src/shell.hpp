#pragma once
// The shell's wiring on a builder: its states, its command handler, its
// set-up hook and its window and exit handlers. The program, its tests and
// its benchmarks wire it here, so they run the same shell.
#include "framework/app.hpp"
#include "state.hpp"

// Copies share their values, so every handler sees the same port and agent.
struct ShellState {
    PortState port;
    AgentProcessState agent;
};

// What a caller may leave out. The program installs everything; a headless
// test leaves out what would write the real log-in entry or start an agent
// it does not expect.
struct Wiring {
    bool login_start = true;  // the log-in start plugin
    bool setup = true;        // setup_app: the agent, the log-in entry, the tray
    bool close_hides = true;  // a close request hides the window
};

// Both states managed and the page's commands handled, always; the rest as
// `wiring` says.
void configure(fw::Builder& builder, const ShellState& state, Wiring wiring = {});

// The run-event handler of the program: at exit, the agent goes with it.
fw::RunEventHandler exit_handler(const ShellState& state);
