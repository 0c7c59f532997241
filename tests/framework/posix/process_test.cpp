// Child processes on POSIX with real programs: how long they live (a started
// child ends with the thread that started it, a program started to run on its
// own outlives it), what they inherit (only standard output piped, none of the
// framework's descriptors, the default signal handling), polling, killing
// (the child's group with it) and the errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files.hpp"
#include "framework/process.hpp"
#include "wait.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Polls try_wait every 10 ms until it returns a code; an error or the passing of the limit yields
// nullopt, so a test that compares against a code fails rather than hangs.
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

// Reads /proc/<pid>/stat, where the state letter sits two characters after the last ')', since the
// command name in parentheses may itself hold one. A missing file gives empty text, so a reaped
// process counts as not alive, and a zombie ('Z') counts as not alive too.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

using support::fresh_dir;

// The child is moved out of the thread and kept by the test, yet the thread's end alone kills it;
// an ending by a signal is reported as 128 plus the signal's number.
TEST(ChildLifetime, AChildEndsWhenTheThreadThatStartedItEnds) {
    std::optional<fw::process::Child> child;
    std::thread([&] {
        // The last field asks for a piped standard output; false here, so the child takes no pipe.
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
    // A second's pause shows that the child is still running while the thread that started it
    // lives.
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
        // The pid file comes after the script and so is "$0" to the shell; exec replaces the shell
        // with sleep, so the pid written is the process that stays.
        auto r = fw::process::spawn_detached("sh", {"-c", "echo $$ > \"$0\"; exec sleep 60", pid_file.string()});
        ASSERT_TRUE(r.ok()) << r.error().message;
    }).join();
    pid_t pid = 0;
    // Up to 2000 tries 10 ms apart, about 20 s, for the shell to write its pid; a file not yet
    // written leaves pid at 0 and the loop goes on.
    for (int i = 0; i < 2000 && pid == 0; ++i) {
        std::ifstream(pid_file) >> pid;
        if (pid == 0) std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(alive(pid));
    // No handle owns the detached program, so the test kills it directly.
    kill(pid, SIGKILL);
    fs::remove_all(pid_file.parent_path());
}

// A SIGTERM handler installed around the spawn must not make the child ignore or catch SIGTERM; if
// it did, the kill below would not end it with 128 plus SIGTERM.
TEST(ChildLifetime, TheChildTakesNoSignalHandlerOfTheShellsAlong) {
    struct sigaction handled {
    }, old{};
    handled.sa_handler = [](int) {};
    sigaction(SIGTERM, &handled, &old);
    auto child = fw::process::spawn({"/bin/sleep", {"60"}, false});
    // Restored right after the spawn, so the test process keeps its own handling for everything
    // that follows.
    sigaction(SIGTERM, &old, nullptr);
    ASSERT_TRUE(child.ok()) << child.error().message;
    kill(pid_t(child->id()), SIGTERM);
    EXPECT_EQ(wait_for_end(child.value()), 128 + SIGTERM);
}

// A missing file gives ENOENT, while a file without execute permission and a folder both give
// EACCES; each message ends with that number.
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

// Reads until end of file (a zero-byte read) or an error, either of which ends the text.
std::string read_all(fw::process::PipeReader& out) {
    std::string text;
    std::vector<std::uint8_t> buf(4096);
    for (;;) {
        auto n = out.read(buf);
        if (!n || n.value() == 0) return text;
        text.append(reinterpret_cast<const char*>(buf.data()), n.value());
    }
}

// The output of a program run to its end with its standard output piped.
std::optional<std::pair<std::string, int>> run_piped(const fs::path& program, std::vector<std::string> args) {
    // The output is read to its end before the wait, so a child writing more than the pipe holds
    // is not blocked while nobody reads.
    auto child = fw::process::spawn({program, std::move(args), true});
    if (!child) return std::nullopt;
    auto out = child->take_stdout();
    if (!out) return std::nullopt;
    std::string text = read_all(*out);
    auto code = wait_for_end(child.value());
    if (!code) return std::nullopt;
    return std::pair(text, *code);
}

TEST(ChildStart, OnlyStandardOutputIsPipedAndStandardErrorIsTheShells) {
    auto dir = fresh_dir("stderr");
    // The child inherits whatever our standard error is at the start.
    int saved = dup(STDERR_FILENO);
    // The file is opened close-on-exec, but dup2 onto descriptor 2 makes a copy without that flag,
    // so the child gets it as its standard error.
    int file = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, STDERR_FILENO);
    auto child = fw::process::spawn({"/bin/sh", {"-c", "echo out; echo err >&2"}, true});
    // Restored at once: the child already holds its own copy, and the test's later messages go
    // back to the original standard error.
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(file);
    ASSERT_TRUE(child.ok()) << child.error().message;
    auto out = child->take_stdout();
    ASSERT_TRUE(out.has_value());
    // A second take returns nothing, since the reader was already handed out.
    EXPECT_FALSE(child->take_stdout().has_value()) << "the output is taken once";
    EXPECT_EQ(read_all(*out), "out\n");
    EXPECT_EQ(wait_for_end(child.value()), 0);
    EXPECT_EQ(support::read_file(dir / "err"), "err\n");
    fs::remove_all(dir);
}

TEST(ChildStart, WithoutAPipeTheChildHasNoOutputToTake) {
    auto child = fw::process::spawn({"/bin/true", {}, false});
    ASSERT_TRUE(child.ok()) << child.error().message;
    EXPECT_FALSE(child->take_stdout().has_value());
    EXPECT_EQ(wait_for_end(child.value()), 0);
}

TEST(ChildStart, TheChildHoldsThePipeOnlyAsItsStandardOutput) {
    // ls lists its own descriptors: the pipe's reading end, or a second copy
    // of its writing end, would show as another descriptor on the same pipe.
    auto ran = run_piped("/bin/ls", {"-l", "/proc/self/fd/"});
    ASSERT_TRUE(ran.has_value());
    EXPECT_EQ(ran->second, 0);
    std::map<int, std::string> targets;
    std::istringstream lines(ran->first);
    for (std::string line; std::getline(lines, line);) {
        auto arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        // For a line ending in "1 -> pipe:[123]", the text between the last space before the arrow
        // and the arrow is the descriptor's number, and what follows the arrow is its target.
        auto space = line.rfind(' ', arrow - 1);
        targets[std::stoi(line.substr(space + 1, arrow - space - 1))] = line.substr(arrow + 4);
    }
    ASSERT_TRUE(targets.count(1)) << ran->first;
    ASSERT_TRUE(targets[1].starts_with("pipe:")) << ran->first;
    // Any other descriptor whose link names the same pipe would be another end of the output pipe
    // held by the child.
    for (const auto& [fd, target] : targets) {
        if (fd == 1) continue;
        EXPECT_NE(target, targets[1]) << "descriptor " << fd << " is the output pipe too\n" << ran->first;
    }
}

TEST(ChildStart, TheArgumentsAndTheExitCodeComeThroughAsTheyAre) {
    // "sh" becomes $0, then come an empty string, one with a space, one that looks like an option
    // and one with a non-ASCII letter and a tab; each must reach the program unsplit and
    // unchanged, and exit 7 must come back as 7.
    auto ran = run_piped("/bin/sh", {"-c", "printf '%s|' \"$@\"; exit 7", "sh", "", "a b", "-x", "ñ\tz"});
    ASSERT_TRUE(ran.has_value());
    EXPECT_EQ(ran->first, "|a b|-x|ñ\tz|");
    EXPECT_EQ(ran->second, 7);
}

TEST(ChildPoll, TryWaitIsEmptyWhileRunningAndKeepsTheCodeOnceEnded) {
    // The half-second sleep keeps the child running when the first try_wait below asks.
    auto child = fw::process::spawn({"/bin/sh", {"-c", "sleep 0.5; exit 3"}, false});
    ASSERT_TRUE(child.ok()) << child.error().message;
    auto running = child->try_wait();
    ASSERT_TRUE(running.ok()) << running.error().message;
    EXPECT_FALSE(running.value().has_value());
    EXPECT_EQ(wait_for_end(child.value()), 3);
    // Reaped once: the code stays, and the process is gone.
    for (int i = 0; i < 3; ++i) {
        auto again = child->try_wait();
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again.value(), 3);
    }
    EXPECT_TRUE(support::process_gone(long(child->id())));
    // Kill on a child that has ended and been reaped still reports success.
    EXPECT_TRUE(child->kill().ok()) << "an ended child counts as killed";
}

TEST(ChildKill, KillEndsARunningChildWhichIsThenReaped) {
    // The output is piped and held by the test across the kill, to show that the pipe ends with
    // the child.
    auto child = fw::process::spawn({"/bin/sleep", {"60"}, true});
    ASSERT_TRUE(child.ok()) << child.error().message;
    long pid = long(child->id());
    auto out = child->take_stdout();
    ASSERT_TRUE(child->kill().ok());
    // A second kill before any wait succeeds as well.
    EXPECT_TRUE(child->kill().ok()) << "killing twice before the reap";
    EXPECT_EQ(wait_for_end(child.value()), 128 + SIGKILL);
    EXPECT_TRUE(support::process_gone(pid));
    ASSERT_TRUE(out.has_value());
    // With the child gone no writer is left, so the read sees end of file and yields nothing.
    EXPECT_EQ(read_all(*out), "") << "the output ends with the child";
}

// The pid a shell script wrote, once the file is complete (it is moved into place).
pid_t written_pid(const fs::path& file) {
    pid_t pid = 0;
    // The read succeeds only after the mv, since the pid goes to the ".part" file first;
    // wait_until's default limit applies.
    support::wait_until([&] { return std::ifstream(file) >> pid && pid > 0; });
    return pid;
}

// "$0" is the file the script writes a pid into.
std::string write_pid(const std::string& pid) { return "echo " + pid + R"( > "$0.part"; mv "$0.part" "$0")"; }

TEST(ChildKill, KillEndsWhatTheChildStartedToo) {
    struct Case {
        const char* name;
        std::string script;
    };
    // Three shapes: a background sleep of the shell; a nested shell replaced by sleep while the
    // outer shell waits for it; and a nested shell run in the background that itself puts a sleep
    // in the background. In each the helper's pid is written to the file.
    const std::vector<Case> cases = {
        {"a helper in the background", "sleep 60 & " + write_pid("$!") + "; wait"},
        {"a helper it waits for", "sh -c '" + write_pid("$$") + "; exec sleep 60' \"$0\"; exit 0"},
        {"the helper of a helper", "sh -c 'sleep 60 & " + write_pid("$!") + "; wait' \"$0\" & wait"},
    };
    auto dir = fresh_dir("group");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "pid";
        fs::remove(file);
        // The pid file's path is passed after the script, so the scripts see it as "$0".
        auto child = fw::process::spawn({"/bin/sh", {"-c", c.script, file.string()}, false});
        ASSERT_TRUE(child.ok()) << child.error().message;
        pid_t helper = written_pid(file);
        ASSERT_GT(helper, 0);
        ASSERT_TRUE(alive(helper));
        // Killing the child must reach its helpers too, which the group checked in a later test
        // makes possible.
        ASSERT_TRUE(child->kill().ok());
        EXPECT_EQ(wait_for_end(child.value()), 128 + SIGKILL);
        // Left to whatever reaps orphans here: gone means no longer running.
        EXPECT_TRUE(support::wait_until([&] { return !alive(helper); }, 20s)) << "helper " << helper;
        // A helper still running is killed so that it does not outlive the test.
        if (alive(helper)) kill(helper, SIGKILL);
    }
    fs::remove_all(dir);
}

// An agent that crashes must not leave its helpers behind for the shell's
// exit to miss: the poll that sees the end ends the group too.
TEST(ChildPoll, AChildThatEndsByItselfTakesWhatItStartedAlong) {
    auto dir = fresh_dir("group-end");
    const fs::path file = dir / "pid";
    // The shell puts a sleep in the background, writes its pid, and exits with 4 while the sleep
    // still runs.
    auto child =
        fw::process::spawn({"/bin/sh", {"-c", "sleep 60 & " + write_pid("$!") + "; exit 4", file.string()}, false});
    ASSERT_TRUE(child.ok()) << child.error().message;
    pid_t helper = written_pid(file);
    ASSERT_GT(helper, 0);
    EXPECT_EQ(wait_for_end(child.value()), 4);
    EXPECT_TRUE(support::wait_until([&] { return !alive(helper); }, 20s)) << "helper " << helper;
    if (alive(helper)) kill(helper, SIGKILL);
    fs::remove_all(dir);
}

TEST(ChildKill, TheChildLeadsAGroupOfItsOwnAndAProgramOnItsOwnStaysInOurs) {
    auto child = fw::process::spawn({"/bin/sleep", {"60"}, false});
    ASSERT_TRUE(child.ok()) << child.error().message;
    const auto pid = pid_t(child->id());
    // The child's group id equals its own pid, so it leads a group of its own, distinct from the
    // test's.
    EXPECT_EQ(getpgid(pid), pid);
    EXPECT_NE(getpgid(pid), getpgrp());
    ASSERT_TRUE(child->kill().ok());
    EXPECT_EQ(wait_for_end(child.value()), 128 + SIGKILL);

    auto file = fresh_dir("detached-group") / "pid";
    ASSERT_TRUE(fw::process::spawn_detached("sh", {"-c", write_pid("$$") + "; exec sleep 60", file.string()}).ok());
    pid_t detached = written_pid(file);
    ASSERT_GT(detached, 0);
    // The detached program keeps the test's group instead of leading one.
    EXPECT_EQ(getpgid(detached), getpgrp());
    kill(detached, SIGKILL);
    fs::remove_all(file.parent_path());
}

TEST(ChildErrors, WhatCannotBeStartedOrIsGoneSaysWhy) {
    // A string with an embedded nul, which cannot reach exec as a C string; both spawn functions
    // refuse it in the program or in an argument with the same message.
    const std::string nul("a\0b", 3);
    auto in_program = fw::process::spawn({"/bin/" + nul, {}, false});
    ASSERT_FALSE(in_program.ok());
    EXPECT_EQ(in_program.error().message, "nul byte found in provided data");
    auto in_argument = fw::process::spawn({"/bin/true", {"x", nul}, false});
    ASSERT_FALSE(in_argument.ok());
    EXPECT_EQ(in_argument.error().message, "nul byte found in provided data");
    auto detached_nul = fw::process::spawn_detached("true", {nul});
    ASSERT_FALSE(detached_nul.ok());
    EXPECT_EQ(detached_nul.error().message, "nul byte found in provided data");
    // spawn_detached takes a bare name; one it cannot find is refused with its own message instead
    // of a system error.
    auto not_found = fw::process::spawn_detached("no-such-program-anywhere", {});
    ASSERT_FALSE(not_found.ok());
    EXPECT_EQ(not_found.error().message, "program not found");

    auto child = fw::process::spawn({"/bin/true", {}, true});
    ASSERT_TRUE(child.ok());
    auto out = child->take_stdout();
    ASSERT_TRUE(out.has_value());
    // Moving the reader leaves the source closed: reading from it fails, while the new reader
    // still reaches the end of the output.
    fw::process::PipeReader moved = std::move(*out);
    std::vector<std::uint8_t> buf(16);
    auto closed = out->read(buf);
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().message, "pipe already closed");
    EXPECT_EQ(read_all(moved), "");

    // Moving the child out leaves the source with no process: its wait and kill fail and its id is
    // -1, while the new owner still waits the child out normally.
    fw::process::Child taken = std::move(child.value());
    EXPECT_EQ(wait_for_end(taken), 0);
    auto gone_wait = child->try_wait();
    ASSERT_FALSE(gone_wait.ok());
    EXPECT_EQ(gone_wait.error().message, "no child process");
    auto gone_kill = child->kill();
    ASSERT_FALSE(gone_kill.ok());
    EXPECT_EQ(gone_kill.error().message, "no child process");
    EXPECT_EQ(child->id(), -1);
}

TEST(ChildErrors, SystemErrorTextsEndWithTheirNumber) {
    // Each text begins with the system's message and ends with " (os error N)", the form the spawn
    // errors above carry.
    for (int code : {ENOENT, EACCES, ENOEXEC}) {
        std::string text = fw::process::describe_os_error(code);
        EXPECT_TRUE(text.ends_with(" (os error " + std::to_string(code) + ")")) << text;
        EXPECT_GT(text.size(), (" (os error " + std::to_string(code) + ")").size()) << "the system's message first";
    }
}

}  // namespace
