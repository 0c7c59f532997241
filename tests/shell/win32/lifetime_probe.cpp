// The shell's agent start and exit event on the Windows loop, as a program of
// its own: prints the agent's process id, runs until it is ended, and says so
// when the exit event has run. Given a program's path, it also starts that
// program the way the folder opener is started.
#include <cstdio>
#include <mutex>

#include "agent.hpp"
#include "framework/testing.hpp"
#include "handlers.hpp"

int main(int argc, char** argv) {
    PortState port;
    AgentProcessState agent;
    auto builder = fw::Builder::default_config();
    builder.setup([port, agent, argc, argv](fw::AppHandle& app) -> fw::Result<void> {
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
    app->run([agent](const fw::AppHandle& h, fw::RunEvent& e) {
        on_app_exit(h, e, agent);
        if (e.kind() != fw::RunEvent::Kind::Exit) return;
        std::printf("exit\n");
        std::fflush(stdout);
    });
}
