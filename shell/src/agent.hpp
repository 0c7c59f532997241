#pragma once
// Starting the agent, reading its port from its output, and watching for its end.
#include "framework/app.hpp"
#include "framework/process.hpp"
#include "port_line.hpp"
#include "state.hpp"

// Starts the agent below the resource folder, stores it in the slot, then
// starts its reader and its watcher. Any failure ends the process.
void spawn_sidecar(const fw::AppHandle& app, PortState port, AgentProcessState agent);

// Thread body: every port line of the agent's output is stored, then
// announced as "agent-ready", until the end of the output.
void read_sidecar_output(fw::AppHandle app, PortState port, fw::process::PipeReader out);

// Thread body: every 2 s, checks whichever agent the slot holds; reports the
// end of one as "agent-crashed" and empties the slot.
void watch_sidecar(const fw::AppHandle& app, const AgentProcessState& agent);

// Takes the agent out of the slot and kills it without waiting, all under the
// lock, so that no watcher ever sees its end.
void stop_agent(const AgentProcessState& agent);
