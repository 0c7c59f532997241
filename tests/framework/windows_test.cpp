// Windows on the headless runtime: close requests.
#include <gtest/gtest.h>

#include "app_support.hpp"

namespace {

using namespace app_test;

TEST(Windows, ACloseRequestStaysWhenTheHandlerRefusesIt) {
    auto b = fw::testing::headless_builder();
    int seen = 0;
    // The handler runs for every window event, and seen counts them; the test expects exactly one,
    // the close request, before its checks.
    b.on_window_event([&](const fw::Window& w, fw::WindowEvent& e) {
        ++seen;
        if (e.is_close_requested()) {
            (void)w.hide();
            // The window stays open but hidden, so the probe reports it as not visible.
            e.prevent_close();
        }
    });
    run_app(std::move(b), [&](const fw::AppHandle& h) {
        EXPECT_TRUE(fw::testing::request_close(h, "main"));
        EXPECT_FALSE(fw::testing::probe_window(h, "main").visible);
        EXPECT_EQ(seen, 1);
        // An unknown label gives an empty optional.
        EXPECT_FALSE(h.get_window("nosuch").has_value());
        h.exit(0);
    });
}

}  // namespace
