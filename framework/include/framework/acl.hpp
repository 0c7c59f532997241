#pragma once
// Access control for calls that a page makes through the bridge: a catalogue of
// the framework's operations (one permission allows or denies exactly one) and
// an access table that grants permissions to windows and kinds of origin.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/result.hpp"

namespace fw {

enum class OriginKind { Local, Remote };

struct Permission {
    std::string identifier;
    std::vector<std::string> allow;  // command names
    std::vector<std::string> deny;
};

struct PermissionSet {
    std::string identifier = "default";
    std::string description;
    std::vector<std::string> permissions;  // identifiers within the same manifest
};

struct Manifest {
    PermissionSet default_set;
    std::vector<std::pair<std::string, Permission>> permissions;  // ordered by insertion
    const Permission* find(std::string_view identifier) const;
};

// Ordered map from plugin key to its manifest.
struct Catalogue {
    std::vector<std::pair<std::string, Manifest>> manifests;
    const Manifest* find(std::string_view plugin) const;
    std::size_t permission_count() const;
};

struct Grant {
    std::string plugin;
    std::string permission;
    std::vector<std::string> windows;
    OriginKind origin = OriginKind::Local;
};

struct AccessTable {
    std::vector<Grant> allowed;
    std::vector<Grant> denied;
    bool has_app_manifest = false;
};

// A page call is either one of the application's own commands ("get_port") or
// a framework operation named "plugin:<plugin>|<command>". Every name with the
// "plugin:" prefix is a framework operation, even with an empty plugin.
struct CallName {
    bool framework = false;
    std::string plugin;
    std::string command;
    static CallName parse(std::string_view cmd);
};

class Authority {
public:
    Authority() = default;
    Authority(Catalogue catalogue, AccessTable table);

    // Ok when the call may be dispatched; otherwise the refusal text
    // "Command <cmd> not allowed by ACL".
    Result<void> check(std::string_view cmd, std::string_view window, OriginKind origin) const;

    const Catalogue& catalogue() const { return catalogue_; }
    const AccessTable& table() const { return table_; }

private:
    bool granted(const std::vector<Grant>& grants, const CallName& name, std::string_view window, OriginKind origin,
                 bool allow) const;
    Catalogue catalogue_;
    AccessTable table_;
};

}  // namespace fw

namespace fw {
// The operations this framework offers to pages, one manifest per plugin, each
// operation with an allow and a deny permission.
Catalogue framework_catalogue();
}  // namespace fw
