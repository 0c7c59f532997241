/*
 * Wires the shell onto a builder: both states and the command handler always, and the rest as
 * Wiring says. The set-up and exit lambdas capture copies of the states, which share one port and
 * one agent with the managed states.
 */
#include "shell.hpp"

#include "commands.hpp"
#include "framework/autostart.hpp"
#include "handlers.hpp"

void configure(fw::Builder& builder, const ShellState& state, Wiring wiring) {
    if (wiring.login_start) builder.plugin(fw::autostart::init({}));
    builder.manage(state.port);
    builder.manage(state.agent);
    builder.invoke_handler(handle_invoke);
    if (wiring.setup)
        builder.setup(
            [port = state.port, agent = state.agent](fw::AppHandle& app) { return setup_app(app, port, agent); });
    if (wiring.close_hides) builder.on_window_event(on_close_requested);
}

fw::RunEventHandler exit_handler(const ShellState& state) {
    return [agent = state.agent](const fw::AppHandle& app, fw::RunEvent& event) { on_app_exit(app, event, agent); };
}
