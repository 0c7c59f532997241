// The log-in start entry as the free desktops read it: the file's content,
// and a real launch of it through GLib's desktop-entry reader (gio launch).
#include <gtest/gtest.h>

#include <cstdlib>

#include "env.hpp"
#include "files.hpp"
#include "framework/autostart.hpp"
#include "framework/testing.hpp"
#include "wait.hpp"

namespace {

using namespace std::chrono_literals;
using support::ScopedEnv;
using support::TempDir;

// Each test gets fresh config and program folders, and XDG_CONFIG_HOME points at the config folder
// for the fixture's lifetime. Members are built in declaration order, so the variable is already
// set when the backend is made, and it is restored after the backend is gone.
class LogInEntry : public ::testing::Test {
protected:
    // The place where the tests expect the entry that enable writes, under the autostart folder of
    // the current config folder.
    std::filesystem::path file() const { return config.path() / "autostart" / "Orvel Agent.desktop"; }
    fw::Result<void> enable(const std::filesystem::path& exe) {
        return backend->enable(fw::autostart::Entry{"Orvel Agent", exe, {}});
    }
    // A program at that path that records the path it was started by; the
    // record appears whole, so that the test never reads it half written.
    void install_program(const std::filesystem::path& exe) {
        // The script writes to a sibling ".part" file and then renames it, so the record existing
        // means its content is complete; the wait in launch relies on this.
        const std::string part = record().string() + ".part";
        support::write_file(
            exe,
            "#!/bin/sh\nprintf '%s' \"$0\" > \"" + part + "\"\nmv \"" + part + "\" \"" + record().string() + "\"\n",
            true);
    }
    std::filesystem::path record() const { return programs.path() / "started-as"; }
    // Any earlier record is removed first, so the wait below cannot be satisfied by a previous
    // launch. The test then waits up to a minute for the record instead of trusting the command's
    // status alone, and returns the path the program saw as its own name.
    std::string launch() {
        std::filesystem::remove(record());
        std::string cmd = "gio launch '" + file().string() + "' 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        EXPECT_TRUE(support::wait_until([&] { return std::filesystem::exists(record()); }, 60s));
        return support::read_file(record());
    }

    TempDir config, programs;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().string()};
    std::unique_ptr<fw::autostart::Backend> backend = fw::autostart::make_platform_backend();
};

TEST_F(LogInEntry, QuotesTheExecutableByTheDesktopEntryRules) {
    struct Case {
        std::string path, exec;
    };
    const std::vector<Case> cases = {
        {"/opt/orvel/shell", "\"/opt/orvel/shell\""},
        {"/opt/Orvel Agent/Orvel Agent", "\"/opt/Orvel Agent/Orvel Agent\""},
        // In the file each backslash of the quoting is doubled once more.
        {"/opt/a\"b", R"("/opt/a\\"b")"},
        {"/opt/a`b", R"("/opt/a\\`b")"},
        {"/opt/a$b", R"("/opt/a\\$b")"},
        {"/opt/a\\b", R"("/opt/a\\\\b")"},
        {"/opt/100%", "\"/opt/100%%\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Each enable writes the same file, so the loop also checks that a later call replaces the
        // earlier content instead of adding to it. No arguments follow the program, since the
        // entry's list of arguments is empty.
        ASSERT_TRUE(enable(c.path).ok());
        EXPECT_EQ(support::read_file(file()),
                  "[Desktop Entry]\nType=Application\nName=Orvel Agent\nExec=" + c.exec + "\n");
    }
}

TEST_F(LogInEntry, LaunchesTheExecutableItNames) {
    // The folder name holds a space and every character the quoting handles, so the launch finds
    // the program only if the escaping in the file is undone to exactly this path.
    auto exe = programs.path() / "a b\"c`d$e\\f" / "Orvel Agent";
    install_program(exe);
    ASSERT_TRUE(enable(exe).ok());
    EXPECT_EQ(launch(), exe.string());
}

TEST_F(LogInEntry, IsRewrittenWithTheNewPathAfterTheExecutableMoved) {
    auto before = programs.path() / "old" / "Orvel Agent", after = programs.path() / "new place" / "Orvel Agent";
    install_program(before);
    install_program(after);
    ASSERT_TRUE(enable(before).ok());
    EXPECT_EQ(launch(), before.string());
    ASSERT_TRUE(enable(after).ok());
    EXPECT_EQ(launch(), after.string());
    // After the second enable the folder must hold a single file; an entry written under another
    // name would leave two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file().parent_path()), {}), 1)
        << "one entry, nothing left beside it";
}

TEST_F(LogInEntry, CreatesTheAutostartFolderWhenMissing) {
    // This override lasts for this test only, and the folders "not/yet" do not exist, so enable
    // must create every missing folder on the way.
    ScopedEnv deeper("XDG_CONFIG_HOME", (config.path() / "not" / "yet").string());
    ASSERT_TRUE(enable("/opt/x").ok());
    EXPECT_TRUE(std::filesystem::exists(config.path() / "not" / "yet" / "autostart" / "Orvel Agent.desktop"));
}

TEST_F(LogInEntry, DefaultsToTheConfigFolderInHome) {
    ScopedEnv home("HOME", config.path().string());
    ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
    ASSERT_TRUE(enable("/opt/x").ok());
    EXPECT_TRUE(std::filesystem::exists(config.path() / ".config" / "autostart" / "Orvel Agent.desktop"));
}

TEST_F(LogInEntry, ReportsAFailureWithTheSystemError) {
    // A regular file stands where the config folder should be, so creating the autostart folder
    // below it fails with ENOTDIR, and the message carries the system's text followed by the
    // number.
    support::write_file(config.path() / "file", "");
    ScopedEnv below_a_file("XDG_CONFIG_HOME", (config.path() / "file").string());
    auto r = enable("/opt/x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().os_code, ENOTDIR);
    EXPECT_EQ(r.error().message, "Not a directory (os error 20)");
}

// Built with default options, the plugin takes the app name from the minimal test context and the
// executable from the running process, which /proc/self/exe links to.
TEST(LogInStartPlugin, TakesTheProductNameAndTheRunningExecutable) {
    auto builder = fw::testing::headless_builder();
    builder.plugin(fw::autostart::init({}));
    auto app = builder.build(fw::testing::minimal_context());
    ASSERT_TRUE(app.ok()) << app.error().message;
    const auto& entry = app->handle().state<fw::autostart::Manager>().entry();
    EXPECT_EQ(entry.app_name, "Test App");
    EXPECT_EQ(entry.executable, std::filesystem::read_symlink("/proc/self/exe"));
    EXPECT_TRUE(entry.args.empty());
}

}  // namespace
