// The page's message as the shell receives it from its own origin, answered
// with the shell's real context. Only the five names the page is granted may
// ever succeed; every reply is one envelope with the call's id and exactly one
// of value and error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "app_assets.hpp"
#include "app_context.hpp"
#include "commands.hpp"
#include "framework/json.hpp"
#include "loop.hpp"
#include "property.hpp"
#include "state.hpp"

namespace {

using fw::Json;

constexpr const char* kShellOrigin = "app://localhost";

const std::set<std::string> kGranted = {"get_port", "restart_agent", "open_folder", "plugin:event|listen",
                                        "plugin:event|unlisten"};

// The shell's own handler, but for the two commands that start programs: a
// fuzzer would start an agent or a file manager for thousands of inputs.
bool handler(fw::Invoke& invoke) {
    if (invoke.cmd() == "restart_agent" || invoke.cmd() == "open_folder") {
        invoke.resolve(nullptr);
        return true;
    }
    return handle_invoke(invoke);
}

support::LoopApp& loop() {
    // Never deleted: the loop lives as long as the fuzzing session.
    static support::LoopApp* l = [] {
        auto context = build_app_context(app_assets::table());
        if (!context) std::abort();
        auto builder = fw::testing::headless_builder();
        builder.manage(PortState{});
        builder.manage(AgentProcessState{});
        builder.invoke_handler(handler);
        auto* app = new support::LoopApp(std::move(builder), std::move(*context));
        if (!app->ok()) std::abort();
        return app;
    }();
    return *l;
}

// The id the reply must carry: the call's, when the message is a call the
// bridge could read at all.
Json expected_id(const std::string& message) {
    Json call = Json::parse(message, nullptr, false);
    if (call.is_discarded() || !call.is_object() || !call.contains("id")) return nullptr;
    return Json::parse(call["id"].dump());  // as the reply writes it out
}

// How deep a message nests, the envelope's own level counted: the most
// brackets open at once, read outside strings. Exact for a message that reads
// as JSON; for one that does not, it can only be larger than where a reader
// stops. The JSON reader takes a NUL byte for the end of its input, so what
// follows one is never read.
std::size_t nesting_of(const std::string& message) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : message) {
        if (c == '\0') break;
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

constexpr std::size_t kDepthLimit = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string message(reinterpret_cast<const char*>(data), size);
    auto& l = loop();
    const std::string text =
        l.on_loop([&] { return fw::testing::call_from_page(l.app(), "main", kShellOrigin, message); });

    const Json reply = Json::parse(text, nullptr, false);
    if (!reply.is_object()) fuzz::property_failed("the reply is not one JSON object");
    if (!reply.contains("ok") || !reply["ok"].is_boolean()) fuzz::property_failed("the reply has no ok flag");
    if (reply.contains("value") == reply.contains("error"))
        fuzz::property_failed("the reply carries both or neither of value and error");
    if (reply.contains("value") != reply["ok"].get<bool>()) fuzz::property_failed("ok disagrees with the reply");
    if (reply.size() != 3) fuzz::property_failed("the reply carries more than id, ok and value or error");

    // Deep messages are refused before they are read, so their id is unknown.
    const bool deep = reply.contains("error") && reply["error"] == "call nested deeper than 64 levels";
    if (!reply.contains("id") || (!deep && reply["id"] != expected_id(message)))
        fuzz::property_failed("the reply does not carry the call's id");
    // Refused exactly when the message nests deeper than the limit.
    const std::size_t nesting = nesting_of(message);
    if (deep && nesting <= kDepthLimit) fuzz::property_failed("a message within the depth limit refused as too deep");
    if (!deep && nesting > kDepthLimit && !Json::parse(message, nullptr, false).is_discarded())
        fuzz::property_failed("a message deeper than the limit was read");

    if (reply["ok"].get<bool>()) {
        const Json call = Json::parse(message, nullptr, false);
        const std::string cmd = call.is_object() && call.contains("cmd") && call["cmd"].is_string()
                                    ? call["cmd"].get<std::string>()
                                    : std::string();
        if (!kGranted.count(cmd)) fuzz::property_failed("a call other than the five granted ones succeeded");
        // Keep the window's listeners from piling up over millions of runs.
        if (cmd == "plugin:event|listen") {
            const std::string unlisten =
                Json{{"id", 0}, {"cmd", "plugin:event|unlisten"}, {"args", {{"eventId", reply["value"]}}}}.dump();
            l.on_loop([&] { return fw::testing::call_from_page(l.app(), "main", kShellOrigin, unlisten); });
        }
    }
    return 0;
}
