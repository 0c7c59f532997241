// The reaping of children nobody waits for any more, with real processes: a
// child let go, killed or not, and a program started to run on its own never
// stay zombies, from however many threads they come; the children killed
// just before the process ends are reaped before it does.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "env.hpp"
#include "files.hpp"
#include "framework/app.hpp"
#include "framework/process.hpp"
#include "wait.hpp"

namespace {

using namespace std::chrono_literals;
using support::wait_gone;

long started(const std::vector<std::string>& sh_script_and_args) {
    auto child = fw::process::spawn({"/bin/sh", sh_script_and_args, false});
    EXPECT_TRUE(child.ok()) << (child.ok() ? "" : child.error().message);
    return child.ok() ? long(child->id()) : -1;  // let go at once
}

TEST(Reaper, AChildLetGoWhileRunningIsReapedWhenItEnds) {
    long pid = started({"-c", "sleep 0.3"});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(wait_gone(pid)) << "the child stays a zombie";
}

TEST(Reaper, AKilledChildLetGoNeverStaysAZombie) {
    auto child = fw::process::spawn({"/bin/sleep", {"60"}, true});
    ASSERT_TRUE(child.ok()) << child.error().message;
    long pid = long(child->id());
    ASSERT_TRUE(child->kill().ok());
    { fw::process::Child let_go = std::move(child.value()); }
    EXPECT_TRUE(wait_gone(pid));
}

TEST(Reaper, AProgramStartedToRunOnItsOwnIsReapedWhenItEnds) {
    auto dir = support::fresh_dir("reaper-detached");
    auto pid_file = dir / "pid";
    ASSERT_TRUE(fw::process::spawn_detached("sh", {"-c", "echo $$ > \"$0\"", pid_file.string()}).ok());
    long pid = 0;
    ASSERT_TRUE(support::wait_until([&] {
        std::ifstream(pid_file) >> pid;
        return pid > 0;
    }));
    EXPECT_TRUE(wait_gone(pid));
    std::filesystem::remove_all(dir);
}

TEST(Reaper, ChildrenLetGoFromManyThreadsAtOnceAreAllReaped) {
    constexpr int kThreads = 8, kEach = 6;
    std::mutex mutex;
    std::vector<long> pids;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Half killed, half ending by themselves.
                bool kill = (t + i) % 2 == 0;
                // Programs of their own, not a shell's: a killed shell would leave its sleep behind.
                auto child = kill ? fw::process::spawn({"/bin/sleep", {"60"}, false})
                                  : fw::process::spawn({"/bin/true", {}, false});
                if (!child) continue;
                if (kill) (void)child->kill();
                std::lock_guard lock(mutex);
                pids.push_back(long(child->id()));
            }
        });
    for (auto& t : threads) t.join();
    ASSERT_EQ(pids.size(), std::size_t(kThreads * kEach));
    for (long pid : pids) EXPECT_TRUE(wait_gone(pid)) << pid;
}

// The test process adopts the orphans of the processes it starts: a child
// left a zombie by a process that ends becomes our zombie, and a child it
// reaped before its end is nobody's.
class ReapedBeforeExit : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    void TearDown() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }

    // In the ending process: a child started, killed and let go just before the end.
    static void kill_one_and_note_it(const std::filesystem::path& pid_file) {
        auto child = fw::process::spawn({"/bin/sleep", {"60"}, false});
        if (!child || !child->kill()) std::abort();
        std::ofstream(pid_file) << child->id();
    }

    // True when nobody has to reap it any more; reaps it otherwise.
    static bool reaped_by_its_parent(const std::filesystem::path& pid_file) {
        long pid = 0;
        std::ifstream(pid_file) >> pid;
        EXPECT_GT(pid, 0);
        if (pid <= 0) return false;
        // It may still be on its way to us; a zombie reaches its new parent at once.
        pid_t r = waitpid(pid_t(pid), nullptr, 0);
        return r == -1 && errno == ECHILD;
    }

    // The ending process starts this test binary afresh: the file's place
    // reaches it through the environment.
    std::filesystem::path pid_file_ = [] {
        if (const char* inherited = std::getenv("REAPER_TEST_PID_FILE")) return std::filesystem::path(inherited);
        return support::fresh_dir("reaper-exit") / "pid";
    }();
    support::ScopedEnv env_{"REAPER_TEST_PID_FILE", pid_file_.string()};
};

TEST_F(ReapedBeforeExit, AFatalStartReapsTheKilledChildren) {
    EXPECT_EXIT(
        {
            kill_one_and_note_it(pid_file_);
            fw::fail_start("cannot go on");
        },
        ::testing::ExitedWithCode(101), "cannot go on");
    EXPECT_TRUE(reaped_by_its_parent(pid_file_)) << "the killed child was left a zombie";
}

TEST_F(ReapedBeforeExit, AnOrdinaryExitReapsTheKilledChildren) {
    // A forked copy of this process has no reaper thread, so only the exit's
    // own reaping can reap there. The thread is idle when it forks: nothing
    // is left to reap, and it starts before.
    auto started = fw::process::spawn({"/bin/true", {}, false});
    ASSERT_TRUE(started.ok());
    ASSERT_TRUE(support::wait_until([&] {
        auto r = started->try_wait();
        return !r || r.value().has_value();
    }));
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            kill_one_and_note_it(pid_file_);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(reaped_by_its_parent(pid_file_)) << "the killed child was left a zombie";
}

TEST_F(ReapedBeforeExit, AnEndThatSkipsTheExitHandlersCanReapFirst) {
    EXPECT_EXIT(
        {
            kill_one_and_note_it(pid_file_);
            fw::process::reap_killed_children();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(reaped_by_its_parent(pid_file_)) << "the killed child was left a zombie";
}

}  // namespace
