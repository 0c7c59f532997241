// The entry: the generated context on a thread with a large stack, the
// shell's wiring, and the loop, which ends the process.
#include <optional>
#include <string>

#include "app_assets.hpp"
#include "app_context.hpp"
#include "framework/app.hpp"
#include "framework/thread.hpp"
#include "shell.hpp"

namespace {
constexpr std::size_t kContextStack = std::size_t{8} * 1024 * 1024;
}

// Arguments are ignored.
int main(int, char**) {
    ShellState state;
    fw::Builder builder = fw::Builder::default_config();
    configure(builder, state);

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
    // Never returns: the loop ends the process with the exit request's code.
    app->run(exit_handler(state));
}
