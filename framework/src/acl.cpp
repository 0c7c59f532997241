/*
 * Decides whether a page may make a given command call. A name of the form
 * "plugin:<plugin>|<command>" is checked against the catalogue of plugin manifests and against the
 * access table's grants: a matching deny grant refuses the call, and otherwise a matching allow
 * grant is required. A name without that prefix is the application's own command, and only a local
 * page may call it, and only when the table has no application manifest.
 */
#include "framework/acl.hpp"

#include <algorithm>

namespace fw {

// Linear search that returns the first match, or nullptr when nothing matches. The pointer refers
// into permissions.
const Permission* Manifest::find(std::string_view identifier) const {
    for (const auto& [id, permission] : permissions)
        if (id == identifier) return &permission;
    return nullptr;
}

const Manifest* Catalogue::find(std::string_view plugin) const {
    for (const auto& [key, manifest] : manifests)
        if (key == plugin) return &manifest;
    return nullptr;
}

std::size_t Catalogue::permission_count() const {
    std::size_t n = 0;
    for (const auto& m : manifests) n += m.second.permissions.size();
    return n;
}

// Examples: "plugin:fs|read" gives {true, "fs", "read"}, and "plugin:fs" gives {true, "fs", ""}.
// "greet" gives {false, "", "greet"}. Only the first '|' splits the name, so "plugin:a|b|c" gives
// plugin "a" and command "b|c".
CallName CallName::parse(std::string_view cmd) {
    constexpr std::string_view prefix = "plugin:";
    if (cmd.starts_with(prefix)) {
        auto rest = cmd.substr(prefix.size());
        auto bar = rest.find('|');
        if (bar != std::string_view::npos)
            return {true, std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
        return {true, std::string(rest), ""};
    }
    return {false, "", std::string(cmd)};
}

Authority::Authority(Catalogue catalogue, AccessTable table)
    : catalogue_(std::move(catalogue)), table_(std::move(table)) {}

// A grant counts only when its plugin and origin kind match and its window list names this window
// or "*". It then matches either through the permission it names directly, or through the default
// set when it names that set. The allow or deny list of a permission must contain the command. A
// plugin with no manifest matches nothing.
bool Authority::granted(const std::vector<Grant>& grants, const CallName& name, std::string_view window,
                        OriginKind origin, bool allow) const {
    const Manifest* manifest = catalogue_.find(name.plugin);
    if (!manifest) return false;
    auto names_command = [&](const Permission& p) {
        const auto& list = allow ? p.allow : p.deny;
        return std::find(list.begin(), list.end(), name.command) != list.end();
    };
    for (const Grant& g : grants) {
        if (g.plugin != name.plugin || g.origin != origin) continue;
        bool window_ok = std::any_of(g.windows.begin(), g.windows.end(),
                                     [&](const std::string& w) { return w == window || w == "*"; });
        if (!window_ok) continue;
        // A permission identifier that the manifest lacks does not match here, but it is still
        // compared with the default set's identifier below.
        if (const Permission* p = manifest->find(g.permission); p && names_command(*p)) return true;
        if (g.permission == manifest->default_set.identifier) {
            for (const auto& id : manifest->default_set.permissions)
                if (const Permission* p = manifest->find(id); p && names_command(*p)) return true;
        }
    }
    return false;
}

Result<void> Authority::check(std::string_view cmd, std::string_view window, OriginKind origin) const {
    CallName name = CallName::parse(cmd);
    auto refuse = [&] { return fail("Command " + std::string(cmd) + " not allowed by ACL"); };
    if (!name.framework) {
        // The application's own commands need no entry, but only its own pages may call them.
        if (origin == OriginKind::Local && !table_.has_app_manifest) return success();
        return refuse();
    }
    // Deny is checked first, so a deny grant wins over any allow grant for the same call.
    if (granted(table_.denied, name, window, origin, false)) return refuse();
    if (!granted(table_.allowed, name, window, origin, true)) return refuse();
    return success();
}

}  // namespace fw
