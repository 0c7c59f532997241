// The shell's agent start and exit event on the Windows loop, as a program of
// its own: prints the agent's process id, runs until it is ended, and says so
// when the exit event has run. Given a program's path, it also starts that
// program the way the folder opener is started.
#include <cstdio>
#include <mutex>

#include "agent.hpp"
#include "framework/testing.hpp"
#include "shell.hpp"

int main(int argc, char** argv) {
    ShellState state;
    auto builder = fw::Builder::default_config();
    // The shell's states and exit handler; its own set-up hook in place of the shell's.
    configure(builder, state, {.login_start = false, .setup = false, .close_hides = false});
    builder.setup([port = state.port, agent = state.agent, argc, argv](fw::AppHandle& app) -> fw::Result<void> {
        spawn_sidecar(app, port, agent);
        std::lock_guard lock(agent.shared->mutex);
        std::printf("agent=%lld\n", static_cast<long long>(agent.shared->value->id()));
        std::fflush(stdout);
        if (argc > 1) {
            auto opened = fw::process::spawn_detached(argv[1], {});
            std::printf("opened=%s\n", opened ? "yes" : opened.error().message.c_str());
            std::fflush(stdout);
        }
        return fw::success();
    });
    auto app = builder.build(fw::testing::minimal_context(false));
    if (!app) return 2;
    app->run([on_exit = exit_handler(state)](const fw::AppHandle& h, fw::RunEvent& e) {
        on_exit(h, e);
        if (e.kind() != fw::RunEvent::Kind::Exit) return;
        std::printf("exit\n");
        std::fflush(stdout);
    });
}
