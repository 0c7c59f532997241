// The Windows message loop: one way onto it from any thread, in order; exit
// with a code; the 8 MiB stack of the thread that builds the context; and the
// system's random source behind the page's nonces.
#include <windows.h>
#include <gtest/gtest.h>

#include <set>

#include "env.hpp"
#include "files.hpp"
#include "framework/csp.hpp"
#include "framework/thread.hpp"
#include "loop.hpp"
#include "wait.hpp"
#include "win32/desktop.hpp"

namespace {

using namespace support;

// Four threads each dispatch 500 closures. The closure that completes all four lists, the 2000th
// to run, calls exit(7).
TEST(Loop, WorkDispatchedFromManyThreadsRunsOnTheLoopInEachThreadsOrder) {
    auto app = fw::Builder::default_config().build(fw::testing::minimal_context(false));
    ASSERT_TRUE(app.ok()) << app.error().message;
    const DWORD loop_thread = GetCurrentThreadId();
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::vector<int>> ran(kThreads);
    // Set if any closure runs on a thread other than the loop's.
    bool elsewhere = false;
    std::vector<std::thread> senders;
    fw::AppHandle h = app->handle();
    int code = app->run_return([&](const fw::AppHandle&, fw::RunEvent& e) {
        // Senders start only at Ready, once the loop is running.
        if (e.kind() != fw::RunEvent::Kind::Ready) return;
        for (int t = 0; t < kThreads; ++t)
            senders.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i)
                    h.dispatch([&, t, i] {
                        elsewhere |= GetCurrentThreadId() != loop_thread;
                        ran[t].push_back(i);
                        bool all = true;
                        for (const auto& r : ran) all &= r.size() == std::size_t(kEach);
                        if (all) h.exit(7);
                    });
            });
    });
    // Joined after run_return returns; a std::thread must be joined before it is destroyed.
    for (auto& s : senders) s.join();
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(elsewhere);
    std::vector<int> in_order(kEach);
    for (int i = 0; i < kEach; ++i) in_order[i] = i;
    // Each thread's closures must have run in the order it dispatched them, 0 to 499.
    for (const auto& r : ran) EXPECT_EQ(r, in_order);
}

TEST(Loop, ExitFromAnotherThreadEndsTheLoopWithItsCode) {
    LoopApp loop(fw::Builder::default_config(), fw::testing::minimal_context(false));
    ASSERT_TRUE(loop.ok()) << loop.build_error();
    // exit is called from a thread other than the loop's, and finish must return its code, 0.
    std::thread([h = loop.app()] { h.exit(0); }).join();
    EXPECT_EQ(loop.finish(), 0);
}

TEST(ContextThread, HasAnEightMebibyteStack) {
    ULONG_PTR low = 0, high = 0;
    // Requests 8 * 1024 * 1024 = 8388608 bytes of stack. GetCurrentThreadStackLimits reports the
    // thread's stack bounds.
    auto r = fw::run_on_thread("create-app-context", std::size_t{8} * 1024 * 1024,
                               [&] { GetCurrentThreadStackLimits(&low, &high); });
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_GE(high - low, 8u * 1024 * 1024);
}

TEST(Nonces, ComeFromTheSystemsRandomSource) {
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 64; ++i) {
        auto n = fw::fresh_nonce();
        ASSERT_TRUE(n.ok()) << n.error().message;
        seen.insert(n.value());
    }
    // Any repeated nonce would leave fewer than 64 entries in the set.
    EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
