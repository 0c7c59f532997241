#include <cstdio>
#include <optional>

#include "agent.hpp"
#include "app_assets.hpp"
#include "app_context.hpp"
#include "commands.hpp"
#include "framework/app.hpp"
#include "framework/autostart.hpp"
#include "framework/thread.hpp"
#include "handlers.hpp"
#include "state.hpp"

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

void shell_main() {
    PortState port_state;
    AgentProcessState agent_state;
    PortState setup_port = port_state;
    AgentProcessState setup_agent = agent_state;
    AgentProcessState exit_agent = agent_state;

    fw::Builder builder = fw::Builder::default_config();
    builder.plugin(fw::autostart::init({}));
    builder.manage(port_state);
    builder.manage(agent_state);
    builder.invoke_handler(handle_invoke);
    builder.setup([port = setup_port, agent = setup_agent](fw::AppHandle& app) {
        return setup_app(app, port, agent);
    });
    builder.on_window_event(on_close_requested);

    fw::AssetTable assets = app_assets::table();
    std::optional<fw::Result<fw::Context>> context;
    auto started = fw::run_on_thread("create-app-context", kContextStack,
                                     [&, assets] { context.emplace(create_context_on_thread(assets)); });
    if (!started) fw::fail_start("unable to create thread with 8MiB stack: " + started.error().message);
    if (!context || !context->ok())
        fw::fail_start("failed to create the generated application context: " +
              (context ? context->error().message : std::string("no context")));

    auto app = builder.build(std::move(*context).value());
    if (!app) fw::fail_start("error while building the Orvel Agent shell: " + app.error().message);
    app->run([agent = exit_agent](const fw::AppHandle& handle, fw::RunEvent& event) {
        on_app_exit(handle, event, agent);
    });
}

}  // namespace

int main(int, char**) {
    // Arguments are ignored; the loop ends the process with the exit code.
    shell_main();
    return 101;
}
