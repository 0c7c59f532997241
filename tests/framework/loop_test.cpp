// The application's loop on the headless runtime: set-up, run events,
// managed state and exit requests.
#include <gtest/gtest.h>

#include "app_support.hpp"

namespace {

using namespace app_test;

TEST(RunLoop, SetupRunsWithTheWindowThenReadyThenExitInOrder) {
    std::vector<std::string> log;
    auto b = fw::testing::headless_builder();
    b.setup([&](fw::AppHandle& app) -> fw::Result<void> {
        log.emplace_back(app.get_window("main") ? "setup with main" : "setup without main");
        return fw::success();
    });
    // The callback ends the run with exit(3); passing the log lets run_app append its run events
    // after the setup entry.
    int code = run_app(
        std::move(b), [](const fw::AppHandle& h) { h.exit(3); }, &log);
    EXPECT_EQ(code, 3);
    // Setup already sees the main window, and Ready, ExitRequested and Exit follow in that order.
    EXPECT_EQ(log, (std::vector<std::string>{"setup with main", "ready", "exit-requested", "exit"}));
}

TEST(RunLoop, AFailedSetupHookIsFatalWithItsText) {
    // The failing hook ends the process, so it runs inside EXPECT_EXIT, which checks exit code 101
    // and the message on standard error.
    EXPECT_EXIT(
        {
            auto b = fw::testing::headless_builder();
            b.setup([](fw::AppHandle&) -> fw::Result<void> { return fw::fail("no tray"); });
            run_app(std::move(b), [](const fw::AppHandle&) {});
        },
        ::testing::ExitedWithCode(101), "Failed to setup app: error encountered during setup hook: no tray");
}

TEST(RunLoop, ManagedStateIsFoundByType) {
    struct Counter {
        int value;
    };
    auto b = fw::testing::headless_builder();
    b.manage(Counter{41});
    run_app(std::move(b), [](const fw::AppHandle& h) {
        // state returns a mutable reference to the managed value, so the increment turns 41 into
        // 42.
        EXPECT_EQ(++h.state<Counter>().value, 42);
        // A type that was never managed gives null from try_state.
        EXPECT_EQ(h.try_state<std::string>(), nullptr);
        h.exit(0);
    });
}

TEST(RunLoop, AnExitRequestCanBeRefused) {
    auto b = fw::testing::headless_builder();
    auto app = b.build(fw::testing::minimal_context(false));
    ASSERT_TRUE(app.ok());
    int requests = 0;
    // Ready asks for exit 1; the first request is prevented and replaced by exit(2); the second
    // request is let through, so the code is 2 after two requests.
    int code = app->run_return([&](const fw::AppHandle& h, RunEvent& e) {
        if (e.kind() == RunEvent::Kind::Ready) h.exit(1);
        if (e.kind() == RunEvent::Kind::ExitRequested && ++requests == 1) {
            e.prevent_exit();
            h.exit(2);
        }
    });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(requests, 2);
}

}  // namespace
