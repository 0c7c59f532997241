// Window, tray and exit handlers, and the set-up hook, on the headless
// runtime: the same core rules as with GTK, without a display.
#include <gtest/gtest.h>

#include "agent.hpp"
#include "app_assets.hpp"
#include "app_context.hpp"
#include "framework/autostart.hpp"
#include "handlers.hpp"
#include "support.hpp"

namespace {

using namespace std::chrono_literals;
using fw::TrayIconEvent;
using support::LoopApp;
using support::ScopedEnv;
using support::ShellApp;
using Kind = TrayIconEvent::Kind;

// Builds a tray with the shell's own menu and click handlers; a failed build throws with the
// framework's message rather than giving back a missing tray.
fw::TrayIcon shell_tray(const fw::AppHandle& app) {
    auto tray = fw::TrayIconBuilder().on_menu_event(on_tray_menu).on_tray_icon_event(on_tray_click).build(app);
    if (!tray) throw std::runtime_error(tray.error().message);
    return std::move(tray).value();
}

TEST(CloseRequest, HidesTheWindowAndKeepsIt) {
    auto builder = fw::testing::headless_builder();
    builder.on_window_event(on_close_requested);
    LoopApp loop(std::move(builder));
    auto [kept, probe] = loop.on_loop([&] {
        // request_close runs the close handler for main; the test expects it to report the window
        // kept.
        bool kept = fw::testing::request_close(loop.app(), "main");
        return std::pair(kept, fw::testing::probe_window(loop.app(), "main"));
    });
    EXPECT_TRUE(kept);
    EXPECT_FALSE(probe.visible);
    // Exactly one hide: the handler hides main once rather than closing it.
    EXPECT_EQ(probe.hides, 1);
    EXPECT_TRUE(loop.on_loop([&] { return loop.app().get_window("main").has_value(); }));
}

struct TrayCase {
    const char* name;
    TrayIconEvent event;
    bool shows;
};

// Only the kind, button and state are set; every other field keeps its default.
TrayIconEvent click(fw::MouseButton button, fw::ButtonState state) {
    TrayIconEvent e;
    e.kind = Kind::Click;
    e.button = button;
    e.button_state = state;
    return e;
}

TrayIconEvent of_kind(Kind kind) {
    TrayIconEvent e;
    e.kind = kind;
    return e;
}

// Each of the three buttons' presses and releases shows main, while double-click, enter, move and
// leave do not.
TEST(TrayClick, EveryPressAndReleaseShowsAndFocusesMainAndNothingElseDoes) {
    using fw::ButtonState;
    using fw::MouseButton;
    const std::vector<TrayCase> cases = {
        {"left press", click(MouseButton::Left, ButtonState::Down), true},
        {"left release", click(MouseButton::Left, ButtonState::Up), true},
        {"right press", click(MouseButton::Right, ButtonState::Down), true},
        {"right release", click(MouseButton::Right, ButtonState::Up), true},
        {"middle press", click(MouseButton::Middle, ButtonState::Down), true},
        {"middle release", click(MouseButton::Middle, ButtonState::Up), true},
        {"double-click", of_kind(Kind::DoubleClick), false},
        {"enter", of_kind(Kind::Enter), false},
        {"move", of_kind(Kind::Move), false},
        {"leave", of_kind(Kind::Leave), false},
    };
    LoopApp loop(fw::testing::headless_builder());
    auto tray = loop.on_loop([&] { return shell_tray(loop.app()); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [before, after] = loop.on_loop([&] {
            (void)loop.app().get_window("main")->hide();
            auto before = fw::testing::probe_window(loop.app(), "main");
            fw::testing::tray_input(tray, c.event);
            return std::pair(before, fw::testing::probe_window(loop.app(), "main"));
        });
        // Show and focus counters are compared as differences, since they grow over the cases; a
        // showing event adds exactly one to each.
        EXPECT_EQ(after.shows - before.shows, c.shows ? 1 : 0);
        EXPECT_EQ(after.focuses - before.focuses, c.shows ? 1 : 0);
        EXPECT_EQ(after.visible, c.shows);
    }
}

TEST(TrayMenu, ShowBringsBackMainAndOtherIdsDoNothing) {
    LoopApp loop(fw::testing::headless_builder());
    auto tray = loop.on_loop([&] { return shell_tray(loop.app()); });
    // Only the exact id "show" shows main; case, a trailing blank, another id and the empty id do
    // nothing.
    for (const auto& choice : std::vector<std::pair<std::string, bool>>{
             {"show", true}, {"Show", false}, {"show ", false}, {"hide", false}, {"", false}}) {
        // Named copies, not a structured binding: clang 14 cannot capture one.
        const std::string& id = choice.first;
        const bool shows = choice.second;
        SCOPED_TRACE(id);
        auto probe = loop.on_loop([&] {
            (void)loop.app().get_window("main")->hide();
            fw::testing::tray_menu_choice(tray, id);
            return fw::testing::probe_window(loop.app(), "main");
        });
        EXPECT_EQ(probe.visible, shows);
    }
    // None of these ids ended the loop within 300 ms.
    EXPECT_FALSE(loop.wait_exit(300ms)) << "no id but \"quit\" ends the shell";
}

TEST(TrayMenu, QuitEndsTheLoopWithCodeZero) {
    LoopApp loop(fw::testing::headless_builder());
    auto tray = loop.on_loop([&] { return shell_tray(loop.app()); });
    // dispatch queues the choice on the loop without waiting for an answer; wait_exit then gives
    // the exit code.
    loop.app().dispatch([&] { fw::testing::tray_menu_choice(tray, "quit"); });
    EXPECT_EQ(loop.wait_exit(60s), 0);
}

TEST(TrayHandlers, DoNothingWithoutAWindowMain) {
    // This context is built with false, which leaves no window main, as the test below confirms;
    // the agent events are recorded so that anything sent would show up.
    LoopApp loop(fw::testing::headless_builder(), fw::testing::minimal_context(false), support::kAgentEvents);
    auto tray = loop.on_loop([&] { return shell_tray(loop.app()); });
    // The number of popups before the inputs, to compare with afterwards.
    const int popups_before = loop.on_loop([&] { return fw::testing::tray_menu_popups(tray); });
    loop.on_loop([&] {
        fw::testing::tray_menu_choice(tray, "show");
        // A press: the framework opens no menu on it, so only the handler could act.
        fw::testing::tray_input(tray, click(fw::MouseButton::Left, fw::ButtonState::Down));
        return 0;
    });
    // Nothing ends the shell, nothing is sent, no window appears, the tray stays.
    EXPECT_FALSE(loop.wait_exit(500ms)) << "the shell ended";
    EXPECT_TRUE(loop.received("agent-ready").empty());
    EXPECT_TRUE(loop.received("agent-crashed").empty());
    // Reads the window, the tray count and the popups on the loop thread in one step.
    auto [window, trays, popups] = loop.on_loop([&] {
        return std::tuple(loop.app().get_window("main").has_value(), fw::testing::trays(loop.app()).size(),
                          fw::testing::tray_menu_popups(tray));
    });
    EXPECT_FALSE(window);
    EXPECT_EQ(trays, 1u);
    EXPECT_EQ(popups, popups_before) << "no menu opened";
    // finish ends the loop and gives its code, 0.
    EXPECT_EQ(loop.finish(), 0) << "the loop still runs and ends when asked";
}

TEST(AppExit, KillsTheAgentOnTheExitEventOnly) {
    AgentProcessState agent;
    // A long sleep stands in for the agent so the test can tell whether it was killed.
    auto child = fw::process::spawn({"/bin/sleep", {"60"}, false});
    ASSERT_TRUE(child.ok());
    long pid = long(child->id());
    agent.shared->value = std::move(child).value();

    LoopApp loop(fw::testing::headless_builder());
    // Ready and ExitRequested must neither prevent the exit nor touch the slot.
    for (auto kind : {fw::RunEvent::Kind::Ready, fw::RunEvent::Kind::ExitRequested}) {
        fw::RunEvent event(kind);
        on_app_exit(loop.app(), event, agent);
        EXPECT_FALSE(event.exit_prevented());
    }
    EXPECT_TRUE(agent.shared->value.has_value());
    EXPECT_FALSE(support::process_gone(pid));

    fw::RunEvent exit(fw::RunEvent::Kind::Exit);
    // Only Exit kills the child and empties the slot; wait_gone then confirms the process is gone.
    on_app_exit(loop.app(), exit, agent);
    EXPECT_FALSE(agent.shared->value.has_value());
    EXPECT_TRUE(support::wait_gone(pid));

    on_app_exit(loop.app(), exit, agent);  // an empty slot: nothing to kill
    EXPECT_FALSE(agent.shared->value.has_value());
}

// The hook in full: agent, log-in start entry, tray; the agent it starts is
// the stand-in beside this executable.
constexpr Wiring kSetUp{.login_start = true, .setup = true, .close_hides = false};

TEST(SetupApp, StartsTheAgentAndWritesTheLogInStartEntry) {
    support::TempDir config;
    // The log-in start entry is written under XDG_CONFIG_HOME, here the temporary folder, as
    // autostart/Test App.desktop.
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
    ScopedEnv lines("DEV_AGENT_PORT_LINES", "PORT=8080\\n");
    ShellApp shell(kSetUp);
    ASSERT_TRUE(shell.wait_for_events("agent-ready", 1));
    EXPECT_EQ(shell.call("get_port")["value"], 8080);
    EXPECT_GT(shell.agent_pid(), 0);
    EXPECT_TRUE(std::filesystem::exists(config.path() / "autostart" / "Test App.desktop"));
}

TEST(SetupApp, GoesOnWhenTheLogInStartEntryCannotBeWritten) {
    support::TempDir config;
    support::write_file(config.path() / "file", "");
    // The config home is a regular file, so the autostart folder cannot be created below it.
    ScopedEnv xdg("XDG_CONFIG_HOME", (config.path() / "file").string());  // no folder can go below a file
    ScopedEnv lines("DEV_AGENT_PORT_LINES", "PORT=8080\\n");
    ShellApp shell(kSetUp);
    ASSERT_TRUE(shell.wait_for_events("agent-ready", 1));
    EXPECT_GT(shell.agent_pid(), 0);
    // Set-up still completes: the agent runs and the loop goes on.
    EXPECT_FALSE(shell.wait_exit(200ms)) << "set-up succeeded and the loop runs";
}

struct MenuEntry {
    std::string id, text;
    bool enabled;
    std::optional<std::string> accelerator;
    // The defaulted comparison lets EXPECT_EQ compare whole vectors of entries.
    bool operator==(const MenuEntry&) const = default;
};

// gtest prints failing entries with this, for example {quit, "Salir", enabled, no accelerator}.
void PrintTo(const MenuEntry& e, std::ostream* os) {
    *os << "{" << e.id << ", \"" << e.text << "\", " << (e.enabled ? "enabled" : "disabled") << ", "
        << e.accelerator.value_or("no accelerator") << "}";
}

TEST(SetupApp, TheTrayHoldsTheShellsMenuItsIconAndItsHandlers) {
    support::TempDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
    ScopedEnv lines("DEV_AGENT_PORT_LINES", "PORT=8080\\n");
    auto context = build_app_context(app_assets::table());
    ASSERT_TRUE(context.ok()) << context.error().message;
    // The real context is passed so the tray gets the shell's own icon rather than the test
    // context's.
    ShellApp shell(kSetUp, fw::testing::headless_builder(), std::move(context).value());

    auto trays = shell.on_loop([&] { return fw::testing::trays(shell.app()); });
    ASSERT_EQ(trays.size(), 1u);
    const fw::TrayIcon& tray = trays[0];
    auto [entries, icon] = shell.on_loop([&] {
        const auto& attrs = fw::testing::tray_attributes(tray);
        std::vector<MenuEntry> entries;
        // A tray without a menu leaves entries empty, which fails the comparison below.
        if (attrs.menu)
            for (const auto& item : attrs.menu->items())
                entries.push_back({item.id(), item.text(), item.enabled(), item.accelerator()});
        std::string icon;
        // The icon's RGBA bytes are copied into a string to compare with the raw file.
        if (attrs.icon) icon.assign(reinterpret_cast<const char*>(attrs.icon->rgba), attrs.icon->size());
        return std::pair(entries, icon);
    });
    EXPECT_EQ(entries, (std::vector<MenuEntry>{{"show", "Mostrar Orvel Agent", true, std::nullopt},
                                               {"quit", "Salir", true, std::nullopt}}));
    EXPECT_EQ(icon, support::read_file(ICON_RGBA)) << "the 32 px image of the window";

    // The menu's and the icon's handlers are the shell's.
    auto shown_by = [&](auto act) {
        return shell.on_loop([&] {
            (void)shell.app().get_window("main")->hide();
            act();
            return fw::testing::probe_window(shell.app(), "main").visible;
        });
    };
    EXPECT_TRUE(shown_by([&] { fw::testing::tray_menu_choice(tray, "show"); }));
    EXPECT_TRUE(shown_by([&] { fw::testing::tray_input(tray, click(fw::MouseButton::Left, fw::ButtonState::Down)); }));
    // Queued with dispatch and not run with on_loop, so the test does not wait for a result before
    // wait_exit.
    shell.app().dispatch([&] { fw::testing::tray_menu_choice(tray, "quit"); });
    EXPECT_EQ(shell.wait_exit(60s), 0);
}

}  // namespace
