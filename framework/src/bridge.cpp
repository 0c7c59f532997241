// The framework's side of the page bridge: one JSON envelope per call,
// checked against the access table before anything is dispatched.
#include <cctype>

#include "app_core.hpp"
#include "framework/autostart.hpp"

namespace fw::detail {

namespace {

// The page decides how deep its message nests; everything that walks a JSON
// value (copies, comparisons, dumps) recurses, so depth is bounded first.
constexpr std::size_t kMaxCallDepth = 64;

// Parses without building anything and stops at the first level too deep.
struct DepthCheck : nlohmann::json_sax<Json> {
    // This is the current nesting of objects and arrays. Opening level 65 sets too_deep and
    // returns false, which stops sax_parse at once.
    std::size_t depth = 0;
    bool too_deep = false;
    bool open() {
        if (++depth <= kMaxCallDepth) return true;
        too_deep = true;
        return false;
    }
    bool close() {
        --depth;
        return true;
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    // Returning false also stops the parse on malformed text, leaving too_deep false. Such text is
    // rejected later, when Json::parse without exceptions yields a value that is not an object.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

bool nested_too_deep(const std::string& text) {
    DepthCheck check;
    (void)Json::sax_parse(text, &check);
    return check.too_deep;
}

Json reply(const Json& id, bool ok, Json value) {
    Json r{{"id", id}, {"ok", ok}};
    r[ok ? "value" : "error"] = std::move(value);
    return r;
}

// Only letters, digits and "-", "/", ":", "_" are allowed: "app:ready" passes, while "" and "a b"
// fail.
bool valid_event_name(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
    return true;
}

}  // namespace

// The depth check comes before parsing, so a deeply nested envelope is never built. When the
// envelope is too deep, malformed or has no id, the reply carries a null id.
std::string AppCore::refusal(const std::string& envelope, const std::string& reason) {
    Json id;
    if (!nested_too_deep(envelope)) {
        Json call = Json::parse(envelope, nullptr, false);
        if (call.is_object() && call.contains("id")) id = std::move(call["id"]);
    }
    return reply(id, false, reason).dump();
}

void AppCore::page_call(const std::shared_ptr<WindowCore>& window, const std::string& envelope,
                        const std::string& origin, const std::function<void(std::string)>& answer) {
    // The steps run in a fixed order: depth, envelope shape, the access check against the window's
    // label and the origin kind, then either a framework operation or the application's handler.
    if (nested_too_deep(envelope)) {
        answer(reply(nullptr, false, "call nested deeper than " + std::to_string(kMaxCallDepth) + " levels").dump());
        return;
    }
    Json call = Json::parse(envelope, nullptr, false);
    Json id = call.is_object() && call.contains("id") ? std::move(call["id"]) : Json();
    if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
        answer(reply(id, false, "invalid call envelope").dump());
        return;
    }
    std::string cmd = call["cmd"].get<std::string>();
    Json args = call.contains("args") ? std::move(call["args"]) : Json::object();
    OriginKind kind = origin == kLocalOrigin ? OriginKind::Local : OriginKind::Remote;

    // Authorisation happens before the name is parsed, so an unknown command that is not permitted
    // gets the access error rather than "not found".
    if (auto allowed = context.authority.check(cmd, window->label, kind); !allowed) {
        answer(reply(id, false, allowed.error().message).dump());
        return;
    }
    CallName name = CallName::parse(cmd);
    if (name.framework) {
        auto value = framework_operation(window, cmd, name, args);
        if (value) answer(reply(id, true, std::move(value).value()).dump());
        else answer(reply(id, false, value.error().message).dump());
        return;
    }

    // The answer callback carries the call's id. If the handler declines without answering, the
    // call is reported as not found. If it claims the call but has not answered by the time it
    // returns, the page gets an error instead of waiting.
    Invoke invoke(handle(), Window(window), cmd, std::move(args),
                  [answer, id](bool ok, Json value) { answer(reply(id, ok, std::move(value)).dump()); });
    bool handled = invoke_handler && invoke_handler(invoke);
    if (!handled) {
        if (!invoke.answered()) answer(reply(id, false, "Command " + cmd + " not found").dump());
    } else if (!invoke.answered()) {
        answer(reply(id, false, "command " + cmd + " returned no answer").dump());
    }
}

// The operations the catalogue describes.
Result<Json> AppCore::framework_operation(const std::shared_ptr<WindowCore>& window, const std::string& cmd,
                                          const CallName& name, const Json& args) {
    // Builds the error text naming the argument and the expected kind; the checks below return it
    // rather than throwing.
    auto arg_error = [&](const std::string& key, const char* expected) {
        return fail("invalid args `" + key + "` for command `" + name.command + "`: expected " + expected);
    };
    auto string_at = [&](const char* key) -> const Json* {
        if (args.is_object() && args.contains(key) && args[key].is_string()) return &args[key];
        return nullptr;
    };
    // A null value on success, the error's text on failure.
    auto done = [](const Result<void>& r) -> Result<Json> {
        if (!r) return r.error();
        return Json();
    };
    auto value_of = [](const Result<bool>& r) -> Result<Json> {
        if (!r) return r.error();
        return Json(r.value());
    };
    if (name.plugin == "event") {
        if (name.command == "listen") {
            const Json* event = string_at("event");
            if (!event || !valid_event_name(event->get<std::string>())) return arg_error("event", "an event name");
            // Ids start at 1 and are counted across the whole application, so two windows never
            // get the same one. Each listener is stored only on the calling window.
            std::uint64_t event_id = next_event_id++;
            window->listeners[event_id] = event->get<std::string>();
            return Json(event_id);
        }
        if (name.command == "unlisten") {
            if (!args.is_object() || !args.contains("eventId") || !args["eventId"].is_number_unsigned())
                return arg_error("eventId", "an event id");
            // Erasing an id that is not registered does nothing, so unlisten succeeds either way.
            window->listeners.erase(args["eventId"].get<std::uint64_t>());
            return Json();
        }
        // emit_to is handled the same as emit: the event name and the payload, or null when it is
        // absent, go to deliver.
        if (name.command == "emit" || name.command == "emit_to") {
            const Json* event = string_at("event");
            if (!event || !valid_event_name(event->get<std::string>())) return arg_error("event", "an event name");
            deliver(event->get<std::string>(), args.value("payload", Json()));
            return Json();
        }
    } else if (name.plugin == "window") {
        Window w(window);
        if (name.command == "show") return done(w.show());
        if (name.command == "hide") return done(w.hide());
        if (name.command == "set_focus") return done(w.set_focus());
        if (name.command == "is_visible") return value_of(w.is_visible());
        if (name.command == "title") {
            // The title comes from the configured window with this label, not from the live
            // window; a window with no configured entry gets "".
            for (const auto& c : context.config.windows)
                if (c.label == window->label) return Json(c.title);
            return Json("");
        }
    } else if (name.plugin == "app") {
        if (name.command == "name") return Json(context.package_info.name);
        if (name.command == "version") return Json(context.config.identity.version);
        if (name.command == "identifier") return Json(context.config.identity.identifier);
    } else if (name.plugin == "autostart") {
        // The manager is present only after the autostart plugin's initialize has registered it.
        // Without it, every autostart command falls through to "not found".
        auto* manager = state.find(std::type_index(typeid(autostart::Manager)));
        if (manager) {
            auto& m = *static_cast<autostart::Manager*>(manager);
            if (name.command == "enable") return done(m.enable());
            if (name.command == "disable") return done(m.disable());
            if (name.command == "is_enabled") return value_of(m.is_enabled());
        }
    }
    // Unknown commands of known plugins also end here, with the same text the application path
    // uses.
    return fail("Command " + cmd + " not found");
}

}  // namespace fw::detail
