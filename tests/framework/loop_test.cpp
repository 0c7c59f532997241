// The application's loop and bridge, on the headless runtime: the same core
// rules as with GTK, without a display.
#include <gtest/gtest.h>

#include <thread>

#include "framework/app.hpp"
#include "framework/testing.hpp"
#include "framework/tray.hpp"

namespace {

using fw::Json;
using fw::RunEvent;

fw::AccessTable page_grants() {
    fw::AccessTable t;
    t.allowed.push_back({"event", "allow-listen", {"main"}, fw::OriginKind::Local});
    t.allowed.push_back({"event", "allow-unlisten", {"main"}, fw::OriginKind::Local});
    return t;
}

fw::Context context_with_grants() {
    fw::Context c = fw::testing::minimal_context();
    c.authority = fw::Authority(fw::framework_catalogue(), page_grants());
    return c;
}

// Runs body on the loop once it is ready, then ends the loop.
int run_app(fw::Builder builder, std::function<void(const fw::AppHandle&)> body,
            std::vector<std::string>* log = nullptr) {
    auto app = builder.build(context_with_grants());
    EXPECT_TRUE(app.ok()) << (app.ok() ? "" : app.error().message);
    if (!app) return -1;
    return app->run_return([&](const fw::AppHandle& h, RunEvent& e) {
        if (log) log->push_back(e.kind() == RunEvent::Kind::Ready           ? "ready"
                                : e.kind() == RunEvent::Kind::ExitRequested ? "exit-requested"
                                                                            : "exit");
        if (e.kind() == RunEvent::Kind::Ready) body(h);
    });
}

Json call(const fw::AppHandle& h, const std::string& cmd, Json args = Json::object(),
          const char* origin = "app://localhost", const char* window = "main") {
    std::string reply = fw::testing::call_from_page(h, window, origin, Json{{"id", 7}, {"cmd", cmd}, {"args", args}}.dump());
    return Json::parse(reply);
}

TEST(RunLoop, SetupRunsWithTheWindowThenReadyThenExitInOrder) {
    std::vector<std::string> log;
    auto b = fw::testing::headless_builder();
    b.setup([&](fw::AppHandle& app) -> fw::Result<void> {
        log.push_back(app.get_window("main") ? "setup with main" : "setup without main");
        return fw::success();
    });
    int code = run_app(std::move(b), [](const fw::AppHandle& h) { h.exit(3); }, &log);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(log, (std::vector<std::string>{"setup with main", "ready", "exit-requested", "exit"}));
}

TEST(RunLoop, AFailedSetupHookIsFatalWithItsText) {
    EXPECT_EXIT(
        {
            auto b = fw::testing::headless_builder();
            b.setup([](fw::AppHandle&) -> fw::Result<void> { return fw::fail("no tray"); });
            run_app(std::move(b), [](const fw::AppHandle&) {});
        },
        ::testing::ExitedWithCode(101), "Failed to setup app: error encountered during setup hook: no tray");
}

TEST(RunLoop, ManagedStateIsFoundByType) {
    struct Counter {
        int value;
    };
    auto b = fw::testing::headless_builder();
    b.manage(Counter{41});
    run_app(std::move(b), [](const fw::AppHandle& h) {
        EXPECT_EQ(++h.state<Counter>().value, 42);
        EXPECT_EQ(h.try_state<std::string>(), nullptr);
        h.exit(0);
    });
}

struct BridgeCase {
    const char* name;
    std::string cmd;
    Json args;
    const char* origin;
    bool ok;
    Json value;
};

TEST(Bridge, AnswersEveryCallWithOneEnvelope) {
    const std::vector<BridgeCase> cases = {
        {"own command", "echo", {{"x", 1}}, "app://localhost", true, {{"x", 1}}},
        {"unknown command", "nosuch", {}, "app://localhost", false, "Command nosuch not found"},
        {"own command from elsewhere", "echo", {}, "http://evil.example", false, "Command echo not allowed by ACL"},
        {"ungranted operation", "plugin:event|emit", {{"event", "x"}}, "app://localhost", false,
         "Command plugin:event|emit not allowed by ACL"},
        {"granted operation from elsewhere", "plugin:event|listen", {{"event", "x"}}, "http://evil.example", false,
         "Command plugin:event|listen not allowed by ACL"},
        {"operation of no plugin", "plugin:|emit", {{"event", "x"}}, "app://localhost", false,
         "Command plugin:|emit not allowed by ACL"},
        {"window operation", "plugin:window|show", {}, "app://localhost", false,
         "Command plugin:window|show not allowed by ACL"},
        {"listen without an event name", "plugin:event|listen", {{"handler", 1}}, "app://localhost", false,
         "invalid args `event` for command `listen`: expected an event name"},
        {"missing argument", "needs_path", {}, "app://localhost", false,
         "invalid args `path` for command `needs_path`: command needs_path missing required key path"},
        {"mistyped argument", "needs_path", {{"path", 5}}, "app://localhost", false,
         "invalid args `path` for command `needs_path`: invalid type: number, expected a string"},
    };
    auto b = fw::testing::headless_builder();
    b.invoke_handler([](fw::Invoke& invoke) {
        if (invoke.cmd() == "echo") {
            invoke.resolve(invoke.args());
            return true;
        }
        if (invoke.cmd() == "needs_path") {
            auto path = invoke.string_arg("path");
            if (!path) invoke.reject(path.error().message);
            else invoke.resolve(nullptr);
            return true;
        }
        return false;
    });
    run_app(std::move(b), [&](const fw::AppHandle& h) {
        for (const auto& c : cases) {
            Json r = call(h, c.cmd, c.args.is_null() ? Json::object() : c.args, c.origin);
            EXPECT_EQ(r["id"], 7) << c.name;
            EXPECT_EQ(r["ok"], c.ok) << c.name;
            EXPECT_EQ(r[c.ok ? "value" : "error"], c.value) << c.name;
        }
        EXPECT_EQ(Json::parse(fw::testing::call_from_page(h, "main", "app://localhost", "not json"))["ok"], false);
        h.exit(0);
    });
}

// A message whose id or args nest n levels below the envelope.
std::string nested_call(const char* where, std::size_t n, bool closed = true) {
    std::string inner = std::string(n, '[') + (closed ? std::string(n, ']') : "");
    if (std::string(where) == "id") return R"({"id":)" + inner + R"(,"cmd":"echo"})";
    return R"({"id":1,"cmd":"echo","args":{"a":)" + inner + "}}";
}

TEST(Bridge, RefusesCallsNestedDeeperThan64LevelsBeforeReadingThem) {
    struct Case {
        const char* name;
        std::string envelope;
        bool reaches_handler;
    };
    const std::vector<Case> cases = {
        {"id at 64 levels", nested_call("id", 63), true},
        {"id at 65 levels", nested_call("id", 64), false},
        {"args at 64 levels", nested_call("args", 62), true},
        {"args at 65 levels", nested_call("args", 63), false},
        {"id 100,000 deep", nested_call("id", 100000), false},
        {"unclosed 100,000 deep", nested_call("args", 100000, false), false},
    };
    int handled = 0;
    auto b = fw::testing::headless_builder();
    b.invoke_handler([&](fw::Invoke& invoke) {
        ++handled;
        invoke.resolve(nullptr);
        return true;
    });
    run_app(std::move(b), [&](const fw::AppHandle& h) {
        for (const auto& c : cases) {
            int before = handled;
            Json r = Json::parse(fw::testing::call_from_page(h, "main", "app://localhost", c.envelope));
            EXPECT_EQ(r["ok"], c.reaches_handler) << c.name;
            EXPECT_EQ(handled - before, c.reaches_handler ? 1 : 0) << c.name;
            if (!c.reaches_handler) {
                EXPECT_EQ(r["error"], "call nested deeper than 64 levels") << c.name;
                EXPECT_TRUE(r["id"].is_null()) << c.name;
            }
        }
        h.exit(0);
    });
}

TEST(Bridge, EventsReachOnlyPagesThatListenUntilTheyUnlisten) {
    auto b = fw::testing::headless_builder();
    run_app(std::move(b), [](const fw::AppHandle& h) {
        Json listen = call(h, "plugin:event|listen", {{"event", "agent-crashed"}, {"target", {{"kind", "Any"}}}, {"handler", 1}});
        ASSERT_EQ(listen["ok"], true);
        ASSERT_TRUE(listen["value"].is_number_unsigned());
        // Emitted from another thread: handed to the loop, not delivered in place.
        std::thread([h] { EXPECT_TRUE(h.emit("agent-crashed", nullptr).ok()); }).join();
        EXPECT_TRUE(h.emit("agent-ready", 8080).ok());  // nobody listens to this one
        h.dispatch([h, id = listen["value"]] {
            auto seen = fw::testing::probe_window(h, "main").delivered_events;
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(Json::parse(seen[0]), (Json{{"event", "agent-crashed"}, {"payload", nullptr}}));
            EXPECT_EQ(call(h, "plugin:event|unlisten", {{"event", "agent-crashed"}, {"eventId", id}})["ok"], true);
            (void)h.emit("agent-crashed", nullptr);
            h.dispatch([h] {
                EXPECT_EQ(fw::testing::probe_window(h, "main").delivered_events.size(), 1u);
                h.exit(0);
            });
        });
    });
}

TEST(Bridge, NativeListenersHearEmitsOnTheLoop) {
    auto b = fw::testing::headless_builder();
    std::vector<Json> heard;
    run_app(std::move(b), [&](const fw::AppHandle& h) {
        h.listen("agent-ready", [&](const Json& p) { heard.push_back(p); });
        std::thread([h] { (void)h.emit("agent-ready", 8080); }).join();
        h.dispatch([&, h] {
            EXPECT_EQ(heard, std::vector<Json>{8080});
            h.exit(0);
        });
    });
}

TEST(Windows, ACloseRequestStaysWhenTheHandlerRefusesIt) {
    auto b = fw::testing::headless_builder();
    int seen = 0;
    b.on_window_event([&](const fw::Window& w, fw::WindowEvent& e) {
        ++seen;
        if (e.is_close_requested()) {
            (void)w.hide();
            e.prevent_close();
        }
    });
    run_app(std::move(b), [&](const fw::AppHandle& h) {
        EXPECT_TRUE(fw::testing::request_close(h, "main"));
        EXPECT_FALSE(fw::testing::probe_window(h, "main").visible);
        EXPECT_EQ(seen, 1);
        EXPECT_FALSE(h.get_window("nosuch").has_value());
        h.exit(0);
    });
}

TEST(Tray, ReportsEveryPressAndReleaseAndOpensTheMenuOnLeftOrRightRelease) {
    using K = fw::TrayIconEvent::Kind;
    using B = fw::MouseButton;
    using S = fw::ButtonState;
    struct Input {
        K kind;
        B button;
        S state;
        bool opens_menu;
    };
    const std::vector<Input> inputs = {
        {K::Click, B::Left, S::Down, false},   {K::Click, B::Left, S::Up, true},
        {K::Click, B::Right, S::Down, false},  {K::Click, B::Right, S::Up, true},
        {K::Click, B::Middle, S::Down, false}, {K::Click, B::Middle, S::Up, false},
        {K::DoubleClick, B::Left, S::Up, false}, {K::Enter, B::Left, S::Up, false},
        {K::Move, B::Left, S::Up, false},      {K::Leave, B::Left, S::Up, false},
    };
    auto b = fw::testing::headless_builder();
    run_app(std::move(b), [&](const fw::AppHandle& h) {
        std::vector<K> seen;
        std::vector<std::string> chosen;
        auto show = fw::MenuItem::with_id(h, "show", "Show", true, std::nullopt);
        auto menu = fw::Menu::with_items(h, {show.value()});
        auto tray = fw::TrayIconBuilder()
                        .menu(menu.value())
                        .on_tray_icon_event([&](const fw::TrayIcon&, const fw::TrayIconEvent& e) { seen.push_back(e.kind); })
                        .on_menu_event([&](const fw::AppHandle&, const fw::MenuEvent& e) { chosen.push_back(e.id); })
                        .build(h);
        ASSERT_TRUE(tray.ok());
        int popups = 0;
        for (const auto& in : inputs) {
            fw::TrayIconEvent e;
            e.kind = in.kind;
            e.button = in.button;
            e.button_state = in.state;
            fw::testing::tray_input(tray.value(), e);
            int now = fw::testing::tray_menu_popups(tray.value());
            EXPECT_EQ(now - popups, in.opens_menu ? 1 : 0) << int(in.kind) << " " << int(in.button);
            popups = now;
        }
        EXPECT_EQ(seen.size(), inputs.size());
        fw::testing::tray_menu_choice(tray.value(), "show");
        EXPECT_EQ(chosen, std::vector<std::string>{"show"});
        EXPECT_FALSE(tray.value().id().empty());
        h.exit(0);
    });
}

TEST(Tray, MenuItemsNeedDistinctIds) {
    auto b = fw::testing::headless_builder();
    run_app(std::move(b), [](const fw::AppHandle& h) {
        auto a = fw::MenuItem::with_id(h, "a", "A", true, std::nullopt).value();
        EXPECT_FALSE(fw::Menu::with_items(h, {a, a}).ok());
        EXPECT_FALSE(fw::MenuItem::with_id(h, "", "A", true, std::nullopt).ok());
        h.exit(0);
    });
}

TEST(RunLoop, AnExitRequestCanBeRefused) {
    auto b = fw::testing::headless_builder();
    auto app = b.build(fw::testing::minimal_context(false));
    ASSERT_TRUE(app.ok());
    int requests = 0;
    int code = app->run_return([&](const fw::AppHandle& h, RunEvent& e) {
        if (e.kind() == RunEvent::Kind::Ready) h.exit(1);
        if (e.kind() == RunEvent::Kind::ExitRequested && ++requests == 1) {
            e.prevent_exit();
            h.exit(2);
        }
    });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(requests, 2);
}

}  // namespace
