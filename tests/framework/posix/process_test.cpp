// How long children live on POSIX: a started child ends with the thread that
// started it, a program started to run on its own outlives it, and the child
// starts with the default signal handling whatever the shell installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "framework/process.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::optional<int> wait_for_end(fw::process::Child& child, std::chrono::seconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        auto r = child.try_wait();
        if (!r) return std::nullopt;
        if (r.value()) return r.value();
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

fs::path fresh_dir(const std::string& name) {
    auto dir = fs::temp_directory_path() / ("fw-process-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(ChildLifetime, AChildEndsWhenTheThreadThatStartedItEnds) {
    std::optional<fw::process::Child> child;
    std::thread([&] {
        auto started = fw::process::spawn({"/bin/sleep", {"60"}, false});
        ASSERT_TRUE(started.ok()) << started.error().message;
        child.emplace(std::move(started).value());
    }).join();
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(wait_for_end(*child), 128 + SIGKILL);
}

TEST(ChildLifetime, AChildLivesAsLongAsTheThreadThatStartedIt) {
    auto child = fw::process::spawn({"/bin/sleep", {"60"}, false});
    ASSERT_TRUE(child.ok()) << child.error().message;
    std::this_thread::sleep_for(1s);
    auto status = child->try_wait();
    ASSERT_TRUE(status.ok());
    EXPECT_FALSE(status.value().has_value());
    ASSERT_TRUE(child->kill().ok());
    EXPECT_EQ(wait_for_end(child.value()), 128 + SIGKILL);
}

TEST(ChildLifetime, AProgramStartedToRunOnItsOwnOutlivesTheThreadThatStartedIt) {
    auto pid_file = fresh_dir("detached") / "pid";
    std::thread([&] {
        auto r = fw::process::spawn_detached("sh", {"-c", "echo $$ > \"$0\"; exec sleep 60", pid_file.string()});
        ASSERT_TRUE(r.ok()) << r.error().message;
    }).join();
    pid_t pid = 0;
    for (int i = 0; i < 2000 && pid == 0; ++i) {
        std::ifstream(pid_file) >> pid;
        if (pid == 0) std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(alive(pid));
    kill(pid, SIGKILL);
    fs::remove_all(pid_file.parent_path());
}

TEST(ChildLifetime, TheChildTakesNoSignalHandlerOfTheShellsAlong) {
    struct sigaction handled {}, old {};
    handled.sa_handler = [](int) {};
    sigaction(SIGTERM, &handled, &old);
    auto child = fw::process::spawn({"/bin/sleep", {"60"}, false});
    sigaction(SIGTERM, &old, nullptr);
    ASSERT_TRUE(child.ok()) << child.error().message;
    kill(pid_t(child->id()), SIGTERM);
    EXPECT_EQ(wait_for_end(child.value()), 128 + SIGTERM);
}

TEST(ChildStart, AProgramThatCannotRunIsTheSystemsError) {
    auto dir = fresh_dir("errors");
    std::ofstream(dir / "plain") << "not a program\n";
    fs::create_directory(dir / "folder");
    struct Case {
        fs::path program;
        int os_code;
    } cases[] = {{dir / "missing", ENOENT}, {dir / "plain", EACCES}, {dir / "folder", EACCES}};
    for (const auto& c : cases) {
        auto child = fw::process::spawn({c.program, {}, true});
        ASSERT_FALSE(child.ok()) << c.program;
        EXPECT_EQ(child.error().os_code, c.os_code) << c.program;
        EXPECT_TRUE(child.error().message.ends_with(" (os error " + std::to_string(c.os_code) + ")"))
            << child.error().message;
    }
    fs::remove_all(dir);
}

}  // namespace
