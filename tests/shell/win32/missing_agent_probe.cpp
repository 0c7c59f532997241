// Starts the agent the way the set-up hook does, from a folder without one:
// the shell's failure path as a program of its own.
#include "agent.hpp"
#include "framework/testing.hpp"

int main() {
    auto builder = fw::testing::headless_builder();
    builder.setup([](fw::AppHandle& app) -> fw::Result<void> {
        spawn_sidecar(app, PortState{}, AgentProcessState{});
        return fw::success();
    });
    auto app = builder.build(fw::testing::minimal_context(false));
    if (!app) return 2;
    return app->run_return([](const fw::AppHandle& h, fw::RunEvent& e) {
        if (e.kind() == fw::RunEvent::Kind::Ready) h.exit(0);
    });
}
