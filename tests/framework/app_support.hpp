#pragma once
// What the loop, bridge, window and tray tests share: a context whose page
// may listen, a loop run to its end around a body, and a page call.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/testing.hpp"

namespace app_test {

using fw::Json;
using fw::RunEvent;

inline fw::AccessTable page_grants() {
    fw::AccessTable t;
    t.allowed.push_back({"event", "allow-listen", {"main"}, fw::OriginKind::Local});
    t.allowed.push_back({"event", "allow-unlisten", {"main"}, fw::OriginKind::Local});
    return t;
}

inline fw::Context context_with_grants() {
    fw::Context c = fw::testing::minimal_context();
    c.authority = fw::Authority(fw::framework_catalogue(), page_grants());
    return c;
}

// Runs body on the loop once it is ready, then ends the loop.
inline int run_app(fw::Builder builder, std::function<void(const fw::AppHandle&)> body,
                   std::vector<std::string>* log = nullptr) {
    auto app = builder.build(context_with_grants());
    EXPECT_TRUE(app.ok()) << (app.ok() ? "" : app.error().message);
    if (!app) return -1;
    return app->run_return([&](const fw::AppHandle& h, RunEvent& e) {
        if (log)
            log->emplace_back(e.kind() == RunEvent::Kind::Ready           ? "ready"
                              : e.kind() == RunEvent::Kind::ExitRequested ? "exit-requested"
                                                                          : "exit");
        if (e.kind() == RunEvent::Kind::Ready) body(h);
    });
}

inline Json call(const fw::AppHandle& h, const std::string& cmd, Json args = Json::object(),
                 const char* origin = "app://localhost", const char* window = "main") {
    std::string reply =
        fw::testing::call_from_page(h, window, origin, Json{{"id", 7}, {"cmd", cmd}, {"args", args}}.dump());
    return Json::parse(reply);
}

}  // namespace app_test
