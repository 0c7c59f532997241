// What a window's web view may load, and what a new document and a drop mean
// for the core, through the same calls a backend makes.
#include "navigation.hpp"

#include <gtest/gtest.h>

#include "app_support.hpp"

namespace {

using namespace app_test;

constexpr const char* kOrigin = "app://localhost";

struct NavigationCase {
    const char* uri;
    bool allowed;
};

const NavigationCase kNavigations[] = {
    // The page's own origin, any path, query or fragment.
    {"app://localhost", true},
    {"app://localhost/", true},
    {"app://localhost/index.html", true},
    {"app://localhost/a/b/c.html?x=1&y=http://127.0.0.1:9/", true},
    {"app://localhost?q", true},
    {"app://localhost#top", true},
    {"app://localhost/#/settings", true},
    {"APP://localhost/index.html", true},
    {"App://localhost/", true},
    // Look-alikes: other hosts, ports, a user part, another scheme's spelling.
    {"app://localhost.evil/", false},
    {"app://localhost.evil", false},
    {"app://localhostx/", false},
    {"app://evil/", false},
    {"app://LOCALHOST/", false},
    {"app://localhost:80/", false},
    {"app://localhost:/", false},
    {"app://localhost@evil/", false},
    {"app://evil@localhost/", false},
    {"app://localhost\\@evil/", false},
    {"app:/localhost/", false},
    {"app:localhost/", false},
    {"app//localhost/", false},
    {"xapp://localhost/", false},
    {" app://localhost/", false},
    {"app://", false},
    {"", false},
    // Anywhere else: servers on this machine or not, files, empty and inline documents, scripts.
    {"http://127.0.0.1:8080/", false},
    {"http://127.0.0.1/", false},
    {"http://localhost/", false},
    {"https://example.com/app://localhost/", false},
    {"file:///", false},
    {"file:///etc/passwd", false},
    {"file://localhost/tmp/page.html", false},
    {"about:blank", false},
    {"about:srcdoc", false},
    {"data:text/html,<p>x</p>", false},
    {"javascript:alert(1)", false},
    {"blob:app://localhost/0b1c", false},
    {"ws://127.0.0.1:1/", false},
};

TEST(Navigation, OnlyThePagesOwnOriginMayBeLoaded) {
    for (const auto& c : kNavigations) EXPECT_EQ(fw::detail::may_navigate(c.uri, kOrigin), c.allowed) << c.uri;
}

TEST(Navigation, TheOriginNeedsASchemeAndAHost) {
    EXPECT_FALSE(fw::detail::same_origin("app://localhost/", "localhost"));
    EXPECT_FALSE(fw::detail::same_origin("app://localhost/", ""));
    EXPECT_TRUE(fw::detail::same_origin("app://main/x", "app://main"));
    EXPECT_FALSE(fw::detail::same_origin("app://main.evil/x", "app://main"));
}

TEST(Navigation, TheWindowsWebViewIsAskedWithThePagesOrigin) {
    run_app(fw::testing::headless_builder(), [](const fw::AppHandle& h) {
        for (const auto& c : kNavigations) {
            EXPECT_EQ(fw::testing::navigation_allowed(h, "main", c.uri), c.allowed) << c.uri;
            EXPECT_FALSE(fw::testing::window_allowed(h, "main", c.uri)) << c.uri;
        }
        h.exit(0);
    });
}

TEST(Navigation, ANewDocumentStartsWithoutTheListenersOfTheOldOne) {
    run_app(fw::testing::headless_builder(), [](const fw::AppHandle& h) {
        ASSERT_TRUE(call(h, "plugin:event|listen", {{"event", "old"}})["ok"]);
        ASSERT_TRUE(call(h, "plugin:event|listen", {{"event", "both"}})["ok"]);
        fw::testing::document_started(h, "main");
        Json again = call(h, "plugin:event|listen", {{"event", "both"}});
        ASSERT_TRUE(again["ok"]);
        // Emitted from the loop, delivered in order.
        (void)h.emit("old", 1);
        (void)h.emit("both", 2);
        h.dispatch([h] {
            auto delivered = fw::testing::probe_window(h, "main").delivered_events;
            ASSERT_EQ(delivered.size(), 1u);
            EXPECT_EQ(Json::parse(delivered[0]), (Json{{"event", "both"}, {"payload", 2}}));
            // The old document's ids mean nothing now; the new one's still work.
            EXPECT_TRUE(call(h, "plugin:event|unlisten", {{"eventId", 1}})["ok"]);
            h.exit(0);
        });
    });
}

TEST(Navigation, DroppedFilesReachTheApplicationAsTheFrameworksEvent) {
    auto b = fw::testing::headless_builder();
    std::vector<Json> seen;
    run_app(std::move(b), [&](const fw::AppHandle& h) {
        h.listen(fw::detail::kDragDropEvent, [&](const Json& payload) { seen.push_back(payload); });
        h.dispatch([&, h] {
            fw::testing::drop_files(h, "main", {"/tmp/a b.txt", "/tmp/ñ.pdf"});
            // A drop that held no files is no event.
            fw::testing::drop_files(h, "main", {});
            // The page never asked for it, so nothing reaches the page.
            EXPECT_TRUE(fw::testing::probe_window(h, "main").delivered_events.empty());
            h.exit(0);
        });
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Json{{"paths", {"/tmp/a b.txt", "/tmp/ñ.pdf"}}}));
}

}  // namespace
