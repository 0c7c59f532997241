/*
 * Builds the framework's own permission catalogue. Each plugin gets an allow and a deny permission
 * per operation, plus a default set, and core's default set pulls in the app, event and window
 * defaults.
 */
#include "framework/acl.hpp"

namespace fw {

namespace {

// Identifiers are hyphenated, while the operation inside keeps its underscores: "set_focus" yields
// "allow-set-focus" and "deny-set-focus", both naming set_focus.
Manifest manifest(const std::vector<std::string>& operations, const std::vector<std::string>& allowed_by_default) {
    Manifest m;
    for (const auto& op : allowed_by_default) m.default_set.permissions.push_back("allow-" + op);
    for (const auto& op : operations) {
        std::string name = op;
        for (char& c : name)
            if (c == '_') c = '-';
        m.permissions.emplace_back("allow-" + name, Permission{"allow-" + name, {op}, {}});
        m.permissions.emplace_back("deny-" + name, Permission{"deny-" + name, {}, {op}});
    }
    for (auto& id : m.default_set.permissions)
        for (char& c : id)
            if (c == '_') c = '-';
    return m;
}

}  // namespace

Catalogue framework_catalogue() {
    Catalogue c;
    c.manifests.emplace_back("app", manifest({"name", "version", "identifier"}, {"name", "version", "identifier"}));
    c.manifests.emplace_back("autostart",
                             manifest({"enable", "disable", "is_enabled"}, {"enable", "disable", "is_enabled"}));
    Manifest core;
    core.default_set.permissions = {"app:default", "event:default", "window:default"};
    c.manifests.emplace_back("core", core);
    c.manifests.emplace_back(
        "event", manifest({"emit", "emit_to", "listen", "unlisten"}, {"emit", "emit_to", "listen", "unlisten"}));
    c.manifests.emplace_back("window",
                             manifest({"show", "hide", "set_focus", "is_visible", "title"}, {"is_visible", "title"}));
    return c;
}

}  // namespace fw
