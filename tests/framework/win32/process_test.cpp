// Child processes on Windows, with the stand-in agent as a real child: the
// wait of time-out 0, terminating (what it started with it), what the child
// inherits, and the errors.
#include <windows.h>
#include <gtest/gtest.h>

#include "env.hpp"
#include "files.hpp"
#include "framework/process.hpp"
#include "loop.hpp"
#include "wait.hpp"
#include "win32/desktop.hpp"

namespace {

using namespace support;

// The agent executable inside app-image beside this test's executable; it is the child in every
// spawn test here.
std::filesystem::path stand_in_agent() { return exe_dir() / "app-image" / "Orvel Agent" / "Orvel Agent.exe"; }

// Polls try_wait until it fails or reports an exit code, and returns the last result. An empty
// optional means the wait ran out while the child still ran.
fw::Result<std::optional<int>> wait_for_end(fw::process::Child& child) {
    fw::Result<std::optional<int>> status = std::optional<int>();
    wait_until([&] {
        status = child.try_wait();
        return !status || status.value().has_value();
    });
    return status;
}

TEST(Processes, TheWaitOfTimeOutZeroGivesTheExitCodeOnceEnded) {
    // The environment set here is what the spawned child sees. The test expects the child to run
    // about 500 ms and end with 7.
    ScopedEnv wait(L"STAND_IN_WAIT_MS", L"500");
    ScopedEnv code(L"STAND_IN_EXIT_CODE", L"7");
    auto child = fw::process::spawn({stand_in_agent(), {}, true});
    ASSERT_TRUE(child.ok()) << child.error().message;
    // Right after the spawn the child is still waiting, so try_wait must report no code yet.
    auto running = child->try_wait();
    ASSERT_TRUE(running.ok());
    EXPECT_FALSE(running.value().has_value());
    auto ended = wait_for_end(child.value());
    ASSERT_TRUE(ended.ok());
    EXPECT_EQ(ended.value(), 7);
}

TEST(Processes, KillEndsTheChildWithExitCodeOneAndAgainCountsAsDone) {
    // A 60 s wait keeps the child running until the kill. The test expects exit code 1, and a
    // second kill on the ended child must still succeed.
    ScopedEnv wait(L"STAND_IN_WAIT_MS", L"60000");
    auto child = fw::process::spawn({stand_in_agent(), {}, true});
    ASSERT_TRUE(child.ok()) << child.error().message;
    ASSERT_TRUE(child->kill().ok());
    auto ended = wait_for_end(child.value());
    ASSERT_TRUE(ended.ok());
    EXPECT_EQ(ended.value(), 1);
    EXPECT_TRUE(child->kill().ok());
}

// The id the stand-in wrote for the helper it started, once written.
DWORD helper_of(const std::filesystem::path& file) {
    // The pid stays 0, and the wait goes on, until the file holds a nonzero decimal id. If that
    // never happens within the wait, 0 is returned and the caller's ASSERT_NE fails.
    DWORD pid = 0;
    wait_until([&] {
        if (!std::filesystem::exists(file)) return false;
        pid = DWORD(std::stoul(read_file(file)));
        return pid != 0;
    });
    return pid;
}

// Whether the process ends within the wait; gone already counts.
bool ends(DWORD pid, DWORD ms) {
    // SYNCHRONIZE is enough to wait. A process that cannot be opened counts as ended, and
    // WAIT_OBJECT_0 means it ended within ms.
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return true;
    bool ended = WaitForSingleObject(h, ms) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

TEST(Processes, KillEndsWhatTheChildStartedToo) {
    auto dir = fresh_dir("helper");
    ScopedEnv wait(L"STAND_IN_WAIT_MS", L"60000");
    ScopedEnv helper(L"STAND_IN_HELPER", (dir / "helper.txt").native());
    auto child = fw::process::spawn({stand_in_agent(), {}, true});
    ASSERT_TRUE(child.ok()) << child.error().message;
    DWORD pid = helper_of(dir / "helper.txt");
    ASSERT_NE(pid, 0u);
    // A 500 ms wait that does not end shows the helper is running before the kill.
    EXPECT_FALSE(ends(pid, 500)) << "the helper runs";
    ASSERT_TRUE(child->kill().ok());
    auto ended = wait_for_end(child.value());
    ASSERT_TRUE(ended.ok());
    EXPECT_EQ(ended.value(), 1);
    // The helper gets up to 20 s to end after its parent is killed.
    EXPECT_TRUE(ends(pid, 20000)) << "the helper ends with the child";
}

TEST(Processes, AChildLetGoKeepsRunningWithWhatItStarted) {
    auto dir = fresh_dir("let-go");
    ScopedEnv wait(L"STAND_IN_WAIT_MS", L"60000");
    ScopedEnv helper(L"STAND_IN_HELPER", (dir / "helper.txt").native());
    DWORD agent = 0;
    {
        auto child = fw::process::spawn({stand_in_agent(), {}, true});
        ASSERT_TRUE(child.ok()) << child.error().message;
        // The child object is destroyed at the closing brace, and both processes are expected to
        // keep running after that.
        agent = DWORD(child->id());
    }
    DWORD pid = helper_of(dir / "helper.txt");
    ASSERT_NE(pid, 0u);
    EXPECT_FALSE(ends(agent, 1000)) << "closing the child's handles ends nothing";
    // A wait of 0 checks without waiting.
    EXPECT_FALSE(ends(pid, 0));
    // Ends both processes by hand so that neither outlives the test, waiting up to 20 s for each.
    for (DWORD p : {agent, pid}) {
        HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, p);
        ASSERT_NE(h, nullptr);
        TerminateProcess(h, 0);
        WaitForSingleObject(h, 20000);
        CloseHandle(h);
    }
}

TEST(Processes, TheChildGetsNoArgumentsAndOnlyTheHandlesMeantForIt) {
    // An inheritable handle of ours that a child started with plain
    // inheritance would hold too.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Makes the event inheritable, so only the spawn's own handle choice can keep it from the
    // child.
    SetHandleInformation(event, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    auto dir = fresh_dir("inherit");
    // The handle's value goes to the child as a decimal number. The report's "probe=absent" is
    // expected to mean the child did not hold it.
    ScopedEnv probe(L"STAND_IN_PROBE_HANDLE", std::to_wstring(reinterpret_cast<std::uintptr_t>(event)));
    ScopedEnv report(L"STAND_IN_REPORT", (dir / "report.txt").native());
    ScopedEnv lines(L"STAND_IN_LINES", L"PORT=1");

    auto child = fw::process::spawn({stand_in_agent(), {}, true});
    ASSERT_TRUE(child.ok()) << child.error().message;
    // take_stdout hands over the output pipe once; the second call must give nothing.
    auto out = child->take_stdout();
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(child->take_stdout().has_value());
    // The pipe ends when the child does: no other process holds its writing end.
    std::string text;
    std::vector<std::uint8_t> buf(8192);
    // Reads chunks of up to 8192 bytes until a read returns 0, which is the pipe's end.
    for (;;) {
        auto n = out->read(buf);
        ASSERT_TRUE(n.ok()) << n.error().message;
        if (n.value() == 0) break;
        text.append(reinterpret_cast<const char*>(buf.data()), n.value());
    }
    // The text from STAND_IN_LINES arrives followed by CRLF.
    EXPECT_EQ(text, "PORT=1\r\n");
    ASSERT_TRUE(wait_for_end(child.value()).ok());
    // args=0 matches the empty argument list passed to spawn.
    EXPECT_EQ(read_file(dir / "report.txt"), "args=0\nprobe=absent\n");
    CloseHandle(event);
}

TEST(Processes, AMissingProgramIsTheSystemsErrorTwo) {
    auto child = fw::process::spawn({exe_dir() / "no such agent.exe", {}, true});
    ASSERT_FALSE(child.ok());
    EXPECT_EQ(child.error().os_code, 2);
    const std::string& m = child.error().message;
    EXPECT_TRUE(m.ends_with(" (os error 2)")) << m;
    EXPECT_GT(m.size(), std::string(" (os error 2)").size()) << "the system's message comes first";
}

TEST(Processes, ErrorTextsCarryTheSystemsMessageWithoutItsLineBreak) {
    // For each code, the text must end with it in parentheses and contain no CR or LF anywhere.
    for (int code : {2, 5, 193}) {
        std::string text = fw::process::describe_os_error(code);
        std::string suffix = " (os error " + std::to_string(code) + ")";
        EXPECT_TRUE(text.ends_with(suffix)) << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
}

}  // namespace
