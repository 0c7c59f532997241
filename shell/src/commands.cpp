/*
 * Answers the page's three commands by name, and each handler answers its invoke once, by resolve
 * or by reject. get_port and restart_agent take the port's lock only around reading or writing the
 * value.
 */
#include "commands.hpp"

#include <mutex>
#include <string_view>

#include "agent.hpp"
#include "framework/process.hpp"
#include "state.hpp"

namespace {

void get_port(fw::Invoke& invoke) {
    auto& port = invoke.state<PortState>();
    std::uint16_t value;
    {
        // The lock is released before resolve, so the answer is sent without holding it.
        std::lock_guard lock(port.shared->mutex);
        value = port.shared->value;
    }
    invoke.resolve(value);
}

void restart_agent(fw::Invoke& invoke) {
    auto& port = invoke.state<PortState>();
    auto& agent = invoke.state<AgentProcessState>();
    stop_agent(agent);
    {
        std::lock_guard lock(port.shared->mutex);
        // Between here and the new agent's report, get_port returns 0, the state's
        // not-yet-reported value, rather than the stopped agent's port.
        port.shared->value = 0;
    }
    spawn_sidecar(invoke.app(), port, agent);
    invoke.resolve(nullptr);
}

void open_folder(fw::Invoke& invoke) {
    auto path = invoke.string_arg("path");
    if (!path) {
        invoke.reject(path.error().message);
        return;
    }
    if (auto started = fw::process::open_folder(path.value()); !started) {
        invoke.reject(started.error().message);
        return;
    }
    invoke.resolve(nullptr);
}

}  // namespace

bool handle_invoke(fw::Invoke& invoke) {
    const std::string_view cmd = invoke.cmd();
    if (cmd == "get_port") get_port(invoke);
    else if (cmd == "restart_agent") restart_agent(invoke);
    else if (cmd == "open_folder") open_folder(invoke);
    else return false;
    return true;
}
