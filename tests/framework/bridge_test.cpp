// The bridge on the headless runtime: call envelopes, nesting limits, and
// events to the page and to native listeners.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "app_support.hpp"

namespace {

using namespace app_test;

// One call and its expected envelope: value holds the result when ok is true, and the error text
// otherwise.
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
        {"ungranted operation",
         "plugin:event|emit",
         {{"event", "x"}},
         "app://localhost",
         false,
         "Command plugin:event|emit not allowed by ACL"},
        {"granted operation from elsewhere",
         "plugin:event|listen",
         {{"event", "x"}},
         "http://evil.example",
         false,
         "Command plugin:event|listen not allowed by ACL"},
        {"operation of no plugin",
         "plugin:|emit",
         {{"event", "x"}},
         "app://localhost",
         false,
         "Command plugin:|emit not allowed by ACL"},
        {"window operation",
         "plugin:window|show",
         {},
         "app://localhost",
         false,
         "Command plugin:window|show not allowed by ACL"},
        {"listen without an event name",
         "plugin:event|listen",
         {{"handler", 1}},
         "app://localhost",
         false,
         "invalid args `event` for command `listen`: expected an event name"},
        {"missing argument",
         "needs_path",
         {},
         "app://localhost",
         false,
         "invalid args `path` for command `needs_path`: command needs_path missing required key path"},
        {"mistyped argument",
         "needs_path",
         {{"path", 5}},
         "app://localhost",
         false,
         "invalid args `path` for command `needs_path`: invalid type: number, expected a string"},
    };
    // The handler serves two test commands. echo returns its args, and needs_path demands a string
    // "path". Any other name returns false and is answered as not found.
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
            // Rows written with {} hold null args, which are sent as an empty object instead.
            Json r = call(h, c.cmd, c.args.is_null() ? Json::object() : c.args, c.origin);
            // call always sends id 7, so every reply must carry it back.
            EXPECT_EQ(r["id"], 7) << c.name;
            EXPECT_EQ(r["ok"], c.ok) << c.name;
            EXPECT_EQ(r[c.ok ? "value" : "error"], c.value) << c.name;
        }
        // A body that is not JSON still gets an envelope, with ok false.
        EXPECT_EQ(Json::parse(fw::testing::call_from_page(h, "main", "app://localhost", "not json"))["ok"], false);
        h.exit(0);
    });
}

// A message whose id or args nest n levels below the envelope.
std::string nested_call(const char* where, std::size_t n, bool closed = true) {
    // The brackets are closed only when closed is true. The envelope object adds one level and the
    // args object a second. So "id" with n = 63 reaches 64 levels, and "args" with n = 62 also
    // reaches 64.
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
            // Counting handler runs around each call shows that a refused envelope never reaches
            // the handler.
            int before = handled;
            Json r = Json::parse(fw::testing::call_from_page(h, "main", "app://localhost", c.envelope));
            EXPECT_EQ(r["ok"], c.reaches_handler) << c.name;
            EXPECT_EQ(handled - before, c.reaches_handler ? 1 : 0) << c.name;
            if (!c.reaches_handler) {
                EXPECT_EQ(r["error"], "call nested deeper than 64 levels") << c.name;
                // The id is null even when only the args nest too deep, because the whole envelope
                // is refused before any field is read.
                EXPECT_TRUE(r["id"].is_null()) << c.name;
            }
        }
        h.exit(0);
    });
}

// An event name is letters, digits and "-", "/", ":", "_", at least one of them.
TEST(Bridge, ListensOnlyToWellFormedEventNames) {
    struct Case {
        const char* name;
        std::string event;
        bool ok;
    };
    // Dots, blanks, tabs and non-ASCII bytes all fail. Only ASCII letters, digits and "-", "/",
    // ":", "_" pass, and the empty name fails.
    const std::vector<Case> cases = {
        {"letters and a hyphen", "agent-crashed", true},
        {"every allowed sign", "a-b/c:d_e9", true},
        {"one letter", "x", true},
        {"empty", "", false},
        {"a blank inside", "agent crashed", false},
        {"a blank alone", " ", false},
        {"a dot", ".", false},
        {"a dot inside", "agent.crashed", false},
        {"non-ASCII letter", "caf\xC3\xA9", false},
        {"a tab", "a\tb", false},
    };
    auto b = fw::testing::headless_builder();
    run_app(std::move(b), [&](const fw::AppHandle& h) {
        for (const auto& c : cases) {
            // handler 1 is always sent, so the event name is the only thing that can fail in these
            // rows.
            Json r = call(h, "plugin:event|listen", {{"event", c.event}, {"handler", 1}});
            EXPECT_EQ(r["ok"], c.ok) << c.name;
            if (!c.ok) {
                EXPECT_EQ(r["error"], Json("invalid args `event` for command `listen`: expected an event name"))
                    << c.name;
            }
        }
        h.exit(0);
    });
}

TEST(Bridge, EventsReachOnlyPagesThatListenUntilTheyUnlisten) {
    auto b = fw::testing::headless_builder();
    run_app(std::move(b), [](const fw::AppHandle& h) {
        // Listens with target kind Any. The reply's value is the event id that the later unlisten
        // passes back.
        Json listen =
            call(h, "plugin:event|listen", {{"event", "agent-crashed"}, {"target", {{"kind", "Any"}}}, {"handler", 1}});
        ASSERT_EQ(listen["ok"], true);
        ASSERT_TRUE(listen["value"].is_number_unsigned());
        // Emitted from another thread: handed to the loop, not delivered in place.
        std::thread([h] { EXPECT_TRUE(h.emit("agent-crashed", nullptr).ok()); }).join();
        EXPECT_TRUE(h.emit("agent-ready", 8080).ok());  // nobody listens to this one
        // The check runs from dispatch so that the queued delivery comes before it; only the
        // "agent-crashed" event reached the page.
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
        // The listener is added on the loop before the emit, and heard is read only inside a later
        // dispatch on the loop.
        h.listen("agent-ready", [&](const Json& p) { heard.push_back(p); });
        std::thread([h] { (void)h.emit("agent-ready", 8080); }).join();
        h.dispatch([&, h] {
            EXPECT_EQ(heard, std::vector<Json>{8080});
            h.exit(0);
        });
    });
}

// The backend holds on to its way in and may pass a call on after the run has
// ended; a call that reaches no window is refused under its own id, not left
// waiting for an answer that never comes.
TEST(Bridge, RefusesCallsThatArriveAfterTheirWindowIsGone) {
    struct LateCase {
        const char* name;
        bool app_kept;
        const char* error;
    };
    const std::vector<LateCase> cases = {
        {"window gone, application kept", true, "the window is gone"},
        {"application ended", false, "the application has ended"},
    };
    // plugin:app|name is not granted, so a live window answers with the ACL refusal, which shows
    // that the call reached the core.
    const std::string envelope = Json{{"id", 7}, {"cmd", "plugin:app|name"}, {"args", Json::object()}}.dump();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fw::testing::PageCalls calls;
        std::optional<fw::AppHandle> kept;
        run_app(fw::testing::headless_builder(), [&](const fw::AppHandle& h) {
            // The returned calls object keeps the window's way in after the run ends.
            calls = fw::testing::page_calls(h, "main");
            ASSERT_TRUE(calls);
            // While the window is there the call reaches the core.
            EXPECT_EQ(Json::parse(calls("app://localhost", envelope))["error"],
                      "Command plugin:app|name not allowed by ACL");
            // Keeping a copy of the handle past the run separates the two rows: with it the reply
            // is "the window is gone", and without it "the application has ended".
            if (c.app_kept) kept = h;
            h.exit(0);
        });
        ASSERT_TRUE(calls);
        const std::string reply = calls("app://localhost", envelope);
        // An empty reply means the call was never answered.
        ASSERT_FALSE(reply.empty()) << "the call was never answered";
        EXPECT_EQ(Json::parse(reply), (Json{{"id", 7}, {"ok", false}, {"error", c.error}}));
    }
}

}  // namespace
