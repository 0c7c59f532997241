// How the agent is started: what the child inherits, what it is given, and
// where the shell keeps it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "agent.hpp"
#include "support.hpp"

namespace {

using support::ScopedEnv;
using support::ShellApp;

// Reads one file under /proc for the given process, such as its "cmdline" or "environ".
std::string proc(long pid, const char* what) { return support::read_file("/proc/" + std::to_string(pid) + "/" + what); }
std::string link(const std::string& path) { return std::filesystem::read_symlink(path).string(); }

// Changes this process's working folder for as long as it lives and puts the previous one back
// when destroyed, so later tests start from the same folder.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& p) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(p);
    }
    ~WorkingFolder() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

TEST(AgentStart, StartsTheAgentBelowTheExecutablesFolderWithNothingButAPipedStdout) {
    support::TempDir elsewhere;
    WorkingFolder cwd(elsewhere.path());  // the working folder plays no part in finding it
    ScopedEnv marker("AGENT_START_TEST_MARKER", "passed on");
    ScopedEnv delay("DEV_AGENT_PORT_DELAY_MS", "3000");
    ShellApp shell;
    shell.on_loop([&] { spawn_sidecar(shell.app(), shell.port, shell.agent); });

    // The slot is read right after spawn_sidecar returns, with no wait for the agent to announce
    // anything.
    long pid = shell.agent_pid();
    ASSERT_GT(pid, 0) << "the child is in the slot when spawn_sidecar returns";
    EXPECT_EQ(shell.port_value(), 0) << "the port is not touched";

    auto expected =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "app-image" / "Orvel Agent" / "Orvel Agent";
    // cmdline ends each argument with a NUL, so the path followed by exactly one NUL means the
    // child got no argument beyond its own path.
    EXPECT_EQ(proc(pid, "cmdline"), expected.string() + '\0') << "no arguments";
    EXPECT_EQ(link("/proc/" + std::to_string(pid) + "/exe"), expected.string());
    // The explicit length 35 keeps both embedded NULs, so only a whole environment entry matches,
    // bounded by NULs on both sides.
    EXPECT_NE(proc(pid, "environ").find(std::string("\0AGENT_START_TEST_MARKER=passed on\0", 35)), std::string::npos);
    // The child shares our working folder, which is the temporary one set above.
    EXPECT_EQ(link("/proc/" + std::to_string(pid) + "/cwd"), link("/proc/self/cwd"));
    auto fd = [&](int n) { return link("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(n)); };
    EXPECT_EQ(fd(0), link("/proc/self/fd/0")) << "standard input inherited";
    EXPECT_EQ(fd(2), link("/proc/self/fd/2")) << "standard error inherited";
    // Of the three standard descriptors, only standard output is replaced, by a pipe.
    EXPECT_TRUE(fd(1).starts_with("pipe:")) << fd(1);
}

TEST(AgentStart, TheShellKeepsNoWritingEndOfThePipe) {
    // Were a copy of the writing end left open here, the reader would never
    // see the end of a killed agent's output and would live forever.
    ShellApp shell;
    shell.on_loop([&] { spawn_sidecar(shell.app(), shell.port, shell.agent); });
    long pid = shell.agent_pid();
    std::string agent_pipe = link("/proc/" + std::to_string(pid) + "/fd/1");
    std::vector<int> ours;
    // Collects every descriptor of this process that points at the same pipe as the child's
    // standard output; an entry whose link cannot be read gives an empty path and is passed over.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec).string() == agent_pipe)
            ours.push_back(std::stoi(entry.path().filename().string()));
    }
    ASSERT_EQ(ours.size(), 1u) << "only the reader's end";
    // The one end left is opened read-only, and close-on-exec keeps it out of any later child.
    EXPECT_EQ(fcntl(ours[0], F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_NE(fcntl(ours[0], F_GETFD) & FD_CLOEXEC, 0) << "no other child inherits it";
}

}  // namespace
