// The page's commands against real processes: the stand-in agent, and a
// stand-in opener first on PATH that records its arguments.
#include <gtest/gtest.h>

#include "agent.hpp"
#include "support.hpp"

namespace {

using namespace std::chrono_literals;
using fw::Json;
using support::ScopedEnv;
using support::ShellApp;

// The agent waits 1000 ms before its port line, so the first call lands while the port is still 0;
// the later calls see 8080 only after the agent-ready event.
TEST(GetPort, AnswersZeroUntilThePortLineThenThePort) {
    ScopedEnv delay("DEV_AGENT_PORT_DELAY_MS", "1000");
    // The value holds a backslash and an n as two separate characters, not a line feed.
    ScopedEnv lines("DEV_AGENT_PORT_LINES", "PORT=8080\\n");
    ShellApp shell;
    // spawn_sidecar runs on the loop thread and fills the shell's port and agent slots.
    shell.on_loop([&] { spawn_sidecar(shell.app(), shell.port, shell.agent); });
    // Every call in these tests is answered with id 1, even repeated calls on one shell, as the
    // loop in Commands shows.
    EXPECT_EQ(shell.call("get_port"), (Json{{"id", 1}, {"ok", true}, {"value", 0}}));
    ASSERT_TRUE(shell.wait_for_events("agent-ready", 1));
    EXPECT_EQ(shell.received("agent-ready")[0].payload, 8080);
    EXPECT_EQ(shell.call("get_port")["value"], 8080);
}

TEST(RestartAgent, ReplacesTheAgentAndAnswersZeroUntilTheNewPortLine) {
    ScopedEnv lines("DEV_AGENT_PORT_LINES", "PORT=8080\\n");
    ShellApp shell;
    shell.on_loop([&] { spawn_sidecar(shell.app(), shell.port, shell.agent); });
    ASSERT_TRUE(shell.wait_for_events("agent-ready", 1));
    long old_pid = shell.agent_pid();

    // Set only after the first agent is ready, so only the replacement is slowed; this gives the
    // get_port call below time to see the 0 set by the restart.
    ScopedEnv delay("DEV_AGENT_PORT_DELAY_MS", "1500");
    EXPECT_EQ(shell.call("restart_agent"), (Json{{"id", 1}, {"ok", true}, {"value", nullptr}}));
    // The restart sets the port back to 0 before the new agent has announced anything.
    EXPECT_EQ(shell.call("get_port")["value"], 0);
    EXPECT_TRUE(support::wait_gone(old_pid)) << "the old agent is killed and reaped";
    long new_pid = shell.agent_pid();
    EXPECT_GT(new_pid, 0);
    EXPECT_NE(new_pid, old_pid);

    // The second agent-ready event overall is the replacement's; the first was the original
    // agent's.
    ASSERT_TRUE(shell.wait_for_events("agent-ready", 2));
    EXPECT_EQ(shell.call("get_port")["value"], 8080);
}

TEST(RestartAgent, StartsANewAgentAfterTheOldOneEndedAndWasReported) {
    // The agent exits at once, so the shell reports agent-crashed and empties the slot, and
    // agent_pid gives -1.
    ScopedEnv exit_after("DEV_AGENT_EXIT_AFTER_MS", "0");
    ShellApp shell;
    shell.on_loop([&] { spawn_sidecar(shell.app(), shell.port, shell.agent); });
    ASSERT_TRUE(shell.wait_for_events("agent-crashed", 1));
    ASSERT_EQ(shell.agent_pid(), -1);
    // A restart with an empty slot still answers null and starts a fresh agent.
    EXPECT_EQ(shell.call("restart_agent")["value"], nullptr);
    EXPECT_GT(shell.agent_pid(), 0);
}

// Case, a trailing blank, a hyphen, camel case and the empty name all miss; the empty name yields
// "Command  not found" with two blanks.
TEST(Commands, NamesMatchExactly) {
    ShellApp shell;
    for (const char* name : {"Get_port", "get_port ", "restart-agent", "openFolder", ""})
        EXPECT_EQ(shell.call(name),
                  (Json{{"id", 1}, {"ok", false}, {"error", std::string("Command ") + name + " not found"}}));
}

class OpenFolder : public ::testing::Test {
protected:
    // A stand-in opener that writes its arguments, NUL-terminated, to a file.
    void install_opener(const std::string& body) { support::write_file(bin.path() / "xdg-open", body, true); }
    // The script writes to a .part file and then renames it, so the record appears only once it is
    // whole and recorded_args never reads half a write.
    void install_recording_opener() {
        install_opener("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + record().string() + ".part\"\nmv \"" +
                       record().string() + ".part\" \"" + record().string() + "\"\n");
    }
    std::filesystem::path record() const { return bin.path() / "argv"; }
    // Waits up to 60 s for the record, then splits it on NUL; "a\0b\0" gives {"a", "b"}, and bytes
    // after the last NUL would be dropped.
    std::vector<std::string> recorded_args() {
        EXPECT_TRUE(support::wait_until([&] { return std::filesystem::exists(record()); }, 60s));
        std::vector<std::string> args;
        std::string all = support::read_file(record()), one;
        for (char c : all) {
            if (c == '\0') args.push_back(std::exchange(one, {}));
            else one += c;
        }
        return args;
    }

    // Declaration order matters: bin exists before PATH names it, and the shell starts only after
    // PATH has changed; destruction runs in reverse.
    support::TempDir bin;
    // The temporary folder goes first on PATH, so its opener is found before any system one.
    ScopedEnv path{"PATH", bin.path().string() + ":/usr/bin:/bin"};
    ShellApp shell;
};

// Only an existing folder reaches the opener, as its one argument; anything
// else is answered with an error and starts nothing.
TEST_F(OpenFolder, OpensFoldersOnly) {
    install_recording_opener();
    support::TempDir place;
    const auto folder = place.path() / "logs";
    const auto blanks = place.path() / "a folder" / "with  two blanks";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(blanks);
    std::filesystem::create_directory_symlink(folder, place.path() / "link");
    support::write_file(place.path() / "agent.log", "a line\n", false);
    // A path under the temporary folder that is never created.
    const std::string missing = (place.path() / "missing").string();
    // Paths that are not absolute are refused with this text before the file system is consulted:
    // the 1 MB relative case gets it rather than the too-long error.
    const std::string not_absolute = "path is not absolute";
    const std::string not_a_folder = "Not a directory (os error 20)";
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> error;  // nullopt: opened
    };
    // The opened ones first: once they are done, any record of a start is
    // that of a refused one.
    const std::vector<Case> cases = {
        {"a folder", folder.string(), std::nullopt},
        {"a folder with blanks", blanks.string(), std::nullopt},
        {"a folder with a trailing slash", folder.string() + "/", std::nullopt},
        {"a link to a folder", (place.path() / "link").string(), std::nullopt},
        {"the root", "/", std::nullopt},
        {"a file", (place.path() / "agent.log").string(), not_a_folder},
        {"a program", "/bin/sh", not_a_folder},
        {"a device", "/dev/null", not_a_folder},
        {"below a file", (place.path() / "agent.log" / "x").string(), not_a_folder},
        {"a web address", "http://127.0.0.1:8080/logs", not_absolute},
        {"a file address", "file://" + folder.string(), not_absolute},
        {"a relative path", "logs", not_absolute},
        {"an empty path", "", not_absolute},
        {"an option", "-x", not_absolute},
        {"an option naming a folder", "--help", not_absolute},
        {"a missing path", missing, "No such file or directory (os error 2)"},
        {"below a missing path", missing + "/logs", "No such file or directory (os error 2)"},
        {"a NUL", folder.string() + std::string("\0/x", 3), "nul byte found in provided data"},
        {"1 MB", "/" + std::string(1 << 20, 'a'), "File name too long (os error 36)"},
        {"1 MB, relative", std::string(1 << 20, 'a'), not_absolute},
    };
    for (const auto& c : cases) {
        // Labels any failure in this iteration with the case's name.
        SCOPED_TRACE(c.name);
        Json answer = shell.call("open_folder", {{"path", c.path}});
        if (!c.error) {
            EXPECT_EQ(answer, (Json{{"id", 1}, {"ok", true}, {"value", nullptr}}));
            // The opener gets the path exactly as sent: the trailing slash is kept and the link is
            // not resolved.
            EXPECT_EQ(recorded_args(), std::vector<std::string>{c.path});
            // Removing the record makes the next opened case wait for its own record and leaves
            // none for the final check.
            std::filesystem::remove(record());
        } else {
            EXPECT_EQ(answer, (Json{{"id", 1}, {"ok", false}, {"error", *c.error}}));
        }
    }
    // Gives an opener that was started by mistake time to write its record.
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(std::filesystem::exists(record())) << "an opener was started for a refused path";
}

TEST_F(OpenFolder, FailsWithTheStartsError) {
    struct Case {
        const char* name;
        std::optional<std::string> opener;  // nullopt: none on PATH
        std::string path;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no opener on PATH", std::nullopt, "/tmp", "program not found"},
        {"a NUL in the path", "#!/bin/sh\n", std::string("/tmp/a\0b", 8), "nul byte found in provided data"},
        {"an opener that is no program",
         "\x7f"
         "ELF garbage",
         "/tmp", "Exec format error (os error 8)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without an opener, so a case that installs none has nothing to run.
        std::filesystem::remove(bin.path() / "xdg-open");
        if (c.opener) install_opener(*c.opener);
        // PATH names only the test folder for this iteration, so no system opener can be found;
        // the fixture's PATH comes back when this goes out of scope.
        ScopedEnv only_ours("PATH", bin.path().string());
        EXPECT_EQ(shell.call("open_folder", {{"path", c.path}}), (Json{{"id", 1}, {"ok", false}, {"error", c.error}}));
    }
}

TEST_F(OpenFolder, RefusesAMissingOrMistypedPathBeforeStartingAnything) {
    install_recording_opener();
    // A call with no arguments is refused while the arguments are parsed, before the folder is
    // checked.
    EXPECT_EQ(shell.call("open_folder")["error"],
              "invalid args `path` for command `open_folder`: command open_folder missing required key path");
    // A number where a string is expected is refused the same way.
    EXPECT_EQ(shell.call("open_folder", {{"path", 5}})["error"],
              "invalid args `path` for command `open_folder`: invalid type: number, expected a string");
    // Gives a wrongly started opener time to leave a record.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(std::filesystem::exists(record()));
}

}  // namespace
