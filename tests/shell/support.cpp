/*
 * Builds a LoopApp from a builder that configure has wired to the object's own ShellState, and
 * offers locked reads of the port and agent slots. The destructor stops any agent before finishing
 * the loop.
 */
#include "support.hpp"

#include <mutex>
#include <stdexcept>

#include "agent.hpp"

namespace support {

namespace {
fw::Builder configured(fw::Builder builder, const ShellState& state, Wiring wiring) {
    configure(builder, state, wiring);
    return builder;
}
}  // namespace

// shell_state is usable here because its base comes before LoopApp and is constructed first.
ShellApp::ShellApp(Wiring wiring, fw::Builder builder, fw::Context context)
    : LoopApp(configured(std::move(builder), shell_state, wiring), std::move(context), kAgentEvents) {
    if (!ok()) throw std::runtime_error("build failed: " + build_error());
}

ShellApp::~ShellApp() {
    stop_agent(agent);
    finish();
}

std::uint16_t ShellApp::port_value() {
    std::lock_guard lock(port.shared->mutex);
    return port.shared->value;
}

long ShellApp::agent_pid() {
    std::lock_guard lock(agent.shared->mutex);
    return agent.shared->value ? long(agent.shared->value->id()) : -1;
}

}  // namespace support
