// The agent's output as the reader sees it: each case's bytes come through a
// real pipe from a real child (cat), and the reader runs to the end of it.
#include <gtest/gtest.h>

#include <thread>

#include "agent.hpp"
#include "framework/process.hpp"
#include "support.hpp"

namespace {

using support::LoopApp;
using support::ScopedEnv;
using support::ShellApp;

constexpr std::uint16_t kBefore = 4321;  // the port the state holds before each case

struct ReaderCase {
    const char* name;
    std::string output;
    std::vector<std::uint16_t> announced;
};

// Keeps test names free of the case's raw bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// A function-local static, built once on first use and shared by the suite's instantiation.
const std::vector<ReaderCase>& cases() {
    static const std::vector<ReaderCase> all = {
        {"plain port line", "PORT=8080\n", {8080}},
        {"blanks and CRLF around the value", "PORT= 8080 \r\n", {8080}},
        {"leading plus", "PORT=+8080\n", {8080}},
        {"leading zeros", "PORT=0008080\n", {8080}},
        {"many leading zeros", "PORT=" + repeat('0', 100) + "80\n", {80}},
        {"highest port", "PORT=65535\n", {65535}},
        {"one above the range", "PORT=65536\n", {}},
        {"five nines", "PORT=99999\n", {}},
        {"six digits", "PORT=100000\n", {}},
        {"too big behind zeros", "PORT=000065536\n", {}},
        {"port zero is stored and announced", "PORT=0\n", {0}},
        {"empty value", "PORT=\n", {}},
        {"lone plus", "PORT=+\n", {}},
        {"double plus", "PORT=++80\n", {}},
        {"minus", "PORT=-1\n", {}},
        {"two numbers", "PORT=80 80\n", {}},
        {"trailing letter", "PORT=8080a\n", {}},
        {"NUL after the number", std::string("PORT=8080\0\n", 11), {}},
        {"prefix in small letters", "port=8080\n", {}},
        {"blank before the prefix", " PORT=8080\n", {}},
        {"letter before the equals sign", "PORTX=8080\n", {}},
        {"no equals sign", "PORT 8080\n", {}},
        {"Unicode white space at both ends", "PORT=\u3000\u00a0\u20288080\u2029\u205f\u1680\n", {8080}},
        {"next line, vertical tab and form feed", "PORT=\u0085\v\f8080\t\n", {8080}},
        {"zero-width space is no white space", "PORT=\u200b8080\n", {}},
        {"Mongolian vowel separator is no white space", "PORT=8080\u180e\n", {}},
        {"two port lines in a row", "PORT=1111\nPORT=2222\n", {1111, 2222}},
        {"port lines among other output", "starting\nPORT=1111\nlistening\n\nPORT=3333\nready\n", {1111, 3333}},
        {"bytes that are not UTF-8, then a port line", "\xff\xfe\x80 junk\nPORT=8080\n", {8080}},
        {"a port line that is not UTF-8", "PORT=8080 \xff\n", {}},
        {"an overlong encoding",
         "PORT=\xc0\xb0"
         "8080\n",
         {}},
        {"an encoded surrogate", "PORT=8080\xed\xa0\x80\n", {}},
        {"a final port line without LF", "noise\nPORT=8080", {8080}},
        {"a final CR is white space and trims away", "PORT=8080\r", {8080}},
        {"every CR before LF is white space", "PORT=7\r\r\n", {7}},
        {"a CR before the number is white space", "PORT=\r\r8080\n", {8080}},
        {"CRs do not hide a letter after them", "PORT=80\r\rx\n", {}},
        {"a CR between digits splits the number", "PORT=80\r80\n", {}},
        {"a CR ends no line", "PORT=1\rPORT=2\n", {}},
        {"no output at all", "", {}},
        {"a long line, then a port line", repeat('x', 100000) + "\nPORT=8080\n", {8080}},
        {"a port line across the buffer's end", repeat('y', 8190) + "\nPORT=4242\n", {4242}},
        {"CR and LF in different reads", repeat('z', 8192 - 7 - 1) + "\nPORT=7\r\n", {7}},
        {"a long port line", "PORT=" + repeat(' ', 20000) + "8080\n", {8080}},
        {"a million leading zeros", "PORT=" + repeat('0', 1 << 20) + "8080 \r\n", {8080}},
        {"a million leading zeros, then too big", "PORT=" + repeat('0', 1 << 20) + "65536\nPORT=1\n", {1}},
        {"white space split by the buffer's end", "PORT=" + repeat(' ', 8192 - 5 - 1) + "\u30008080\n", {8080}},
        {"a sequence cut short by the line feed", "PORT=8080\xe3\x80\nPORT=9\n", {9}},
        {"a line shorter than the prefix", "POR\nPORT=1\n", {1}},
    };
    return all;
}

class Reader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(Reader, StoresAndAnnouncesEachPortLine) {
    const ReaderCase& c = GetParam();
    support::TempDir dir;
    support::write_file(dir.path() / "output", c.output);

    LoopApp loop(fw::testing::headless_builder(), fw::testing::minimal_context(), support::kAgentEvents);
    PortState port;
    port.shared->value = kBefore;
    // cat writes the case's file unchanged into a real pipe, so the reader sees the same read
    // boundaries a real agent's output would give.
    auto child = fw::process::spawn({"/bin/cat", {(dir.path() / "output").string()}, true});
    ASSERT_TRUE(child.ok()) << child.error().message;
    auto out = child->take_stdout();
    ASSERT_TRUE(out);

    // Runs on the test thread; the events it sends are read below.
    read_sidecar_output(loop.app(), port, std::move(*out));  // returns at the end of the output

    std::vector<std::uint16_t> announced;
    for (const auto& e : loop.received("agent-ready")) {
        ASSERT_TRUE(e.payload.is_number_unsigned()) << e.payload.dump();
        announced.push_back(e.payload.get<std::uint16_t>());
    }
    EXPECT_EQ(announced, c.announced);
    // Lines that are refused leave the stored port alone: with no announcement it stays 4321,
    // otherwise it holds the last value announced.
    EXPECT_EQ(port.shared->value, c.announced.empty() ? kBefore : c.announced.back());
    // Reaching the end of the output in the reader does not by itself send agent-crashed.
    EXPECT_TRUE(loop.received("agent-crashed").empty());
}

// Test names may hold only letters, digits and underscores, so "plain port line" becomes
// "plain_port_line".
INSTANTIATE_TEST_SUITE_P(Lines, Reader, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// A port line of the old agent that the reader reads after a restart has set
// 0 is stored and announced like any other. The old agent here leaves a
// process behind that still holds its output and writes once told to: in a
// session of its own, out of reach of the end of the agent's group.
TEST(ReaderAfterRestart, ALateLineOfTheOldAgentOverwritesTheZero) {
    support::TempDir dir;
    const auto left = dir.path() / "left", go = dir.path() / "go";
    // The new agent stays silent for 600 s, so any port line in this test comes from the old one.
    ScopedEnv quiet("DEV_AGENT_PORT_DELAY_MS", "600000");  // the new agent says nothing meanwhile
    ShellApp shell;
    long old_pid = shell.on_loop([&] {
        // The detached writer creates left, polls every 0.02 s until go exists, then prints
        // PORT=5555; exec makes the long sleep the agent process itself.
        auto child = fw::process::spawn(
            {"/bin/sh",
             {"-c",
              R"(setsid sh -c ': > "$0"; while [ ! -e "$1" ]; do sleep 0.02; done; echo PORT=5555' "$0" "$1" &
                 exec sleep 600)",
              left.string(), go.string()},
             true});
        if (!child) return -1L;
        // A reader of the old agent's output runs detached with the shell's port state, as
        // spawn_sidecar would start one.
        std::thread(read_sidecar_output, shell.app(), shell.port, std::move(*child->take_stdout())).detach();
        // Holds the slot's mutex while filling it, the same mutex that commands use to reach the
        // agent.
        std::lock_guard lock(shell.agent.shared->mutex);
        shell.agent.shared->value = std::move(child).value();
        // A nonzero port, so the 0 after the restart is seen to come from the restart.
        shell.port.shared->value = 4444;
        return long(shell.agent.shared->value->id());
    });
    ASSERT_GT(old_pid, 0);
    ASSERT_TRUE(support::wait_until([&] { return std::filesystem::exists(left); })) << "it leaves its writer behind";

    // As the page restarts it.
    EXPECT_EQ(shell.call("restart_agent"), (fw::Json{{"id", 1}, {"ok", true}, {"value", nullptr}}));
    EXPECT_TRUE(support::wait_gone(old_pid)) << "the old agent is killed";
    long new_pid = shell.agent_pid();
    EXPECT_GT(new_pid, 0);
    EXPECT_NE(new_pid, old_pid);
    EXPECT_EQ(shell.call("get_port")["value"], 0);

    // Creating go lets the leftover writer print its line; the old reader stores 5555 over the 0.
    support::write_file(go, "");
    ASSERT_TRUE(shell.wait_for_events("agent-ready", 1));
    // Exactly one event, from the old agent's writer; the silent new agent adds none.
    EXPECT_EQ(shell.events("agent-ready"), (std::vector<fw::Json>{5555}));
    EXPECT_EQ(shell.call("get_port")["value"], 5555);
    EXPECT_EQ(shell.agent_pid(), new_pid) << "the new agent stays in the slot";
}

}  // namespace
