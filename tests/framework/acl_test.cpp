/*
 * Checks the access authority with a table of command, window and origin cases against a page
 * granted only event listen and unlisten on "main" from the local origin. It then checks the
 * framework catalogue's permissions and default sets, and that deny wins over allow.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "framework/acl.hpp"

namespace {

fw::Authority page_authority() {
    fw::AccessTable table;
    // These two grants are the whole table, so every case they do not match is expected to be
    // refused.
    table.allowed.push_back({"event", "allow-listen", {"main"}, fw::OriginKind::Local});
    table.allowed.push_back({"event", "allow-unlisten", {"main"}, fw::OriginKind::Local});
    return {fw::framework_catalogue(), table};
}

struct Case {
    const char* cmd;
    const char* window;
    fw::OriginKind origin;
    bool allowed;
};

// What the row's name and the test's listing show; the bytes of the row otherwise.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.cmd << " from " << c.window << (c.origin == fw::OriginKind::Local ? ", local" : ", remote");
}

class AccessCheck : public ::testing::TestWithParam<Case> {};

TEST_P(AccessCheck, DecidesByGrantWindowAndOrigin) {
    const Case& c = GetParam();
    auto r = page_authority().check(c.cmd, c.window, c.origin);
    EXPECT_EQ(r.ok(), c.allowed) << c.cmd << " from " << c.window;
    if (!c.allowed) {
        // The refusal repeats the command as given, for example "Command plugin:event|emit not
        // allowed by ACL".
        EXPECT_EQ(r.error().message, std::string("Command ") + c.cmd + " not allowed by ACL");
    }
}

using fw::OriginKind;
INSTANTIATE_TEST_SUITE_P(
    Table, AccessCheck,
    ::testing::Values(
        // The two grants, and nothing else of the event plugin.
        Case{"plugin:event|listen", "main", OriginKind::Local, true},
        Case{"plugin:event|unlisten", "main", OriginKind::Local, true},
        Case{"plugin:event|emit", "main", OriginKind::Local, false},
        Case{"plugin:event|emit_to", "main", OriginKind::Local, false},
        // Granted to "main" on the local origin only.
        Case{"plugin:event|listen", "other", OriginKind::Local, false},
        Case{"plugin:event|listen", "main", OriginKind::Remote, false},
        // Every other operation of the catalogue is refused.
        Case{"plugin:window|show", "main", OriginKind::Local, false},
        Case{"plugin:window|hide", "main", OriginKind::Local, false},
        Case{"plugin:window|is_visible", "main", OriginKind::Local, false},
        Case{"plugin:app|name", "main", OriginKind::Local, false},
        Case{"plugin:autostart|enable", "main", OriginKind::Local, false},
        Case{"plugin:nosuch|thing", "main", OriginKind::Local, false},
        Case{"plugin:event", "main", OriginKind::Local, false},
        // The prefix alone makes a framework operation, whatever follows it.
        Case{"plugin:|emit", "main", OriginKind::Local, false},
        Case{"plugin:|listen", "main", OriginKind::Local, false}, Case{"plugin:", "main", OriginKind::Local, false},
        // The application's own commands: any name from its own origin, none from elsewhere.
        Case{"get_port", "main", OriginKind::Local, true}, Case{"open_folder", "main", OriginKind::Local, true},
        Case{"get_port", "main", OriginKind::Remote, false}, Case{"restart_agent", "main", OriginKind::Remote, false}),
    // "plugin_event_listen_main_Local": the same on every run, so a failing row can be run alone.
    [](const ::testing::TestParamInfo<Case>& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // character becomes "_". For example, "plugin:event|listen" with "main" and a local origin
        // gives "plugin_event_listen_main_Local".
        std::string name;
        for (char ch : std::string(info.param.cmd) + "_" + info.param.window)
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name + (info.param.origin == OriginKind::Local ? "_Local" : "_Remote");
    });

TEST(Catalogue, EachPermissionAllowsOrDeniesExactlyOneOperation) {
    fw::Catalogue c = fw::framework_catalogue();
    ASSERT_FALSE(c.manifests.empty());
    for (const auto& [plugin, manifest] : c.manifests) {
        for (const auto& [id, p] : manifest.permissions) {
            // Each permission names exactly one operation, in allow or in deny but not both. Its
            // identifier must equal the key it is stored under.
            EXPECT_EQ(p.allow.size() + p.deny.size(), 1u) << plugin << ":" << id;
            EXPECT_EQ(id, p.identifier);
        }
        for (const auto& member : manifest.default_set.permissions) {
            // Members of every other default set must resolve through that manifest's own find.
            if (plugin == "core") continue;  // names other manifests' default sets
            EXPECT_NE(manifest.find(member), nullptr) << plugin << " default set names " << member;
        }
    }
}

TEST(Catalogue, DefaultSetsGrantOnlyWhenTheTableNamesThem) {
    fw::AccessTable table;
    table.allowed.push_back({"window", "default", {"main"}, fw::OriginKind::Local});
    fw::Authority a(fw::framework_catalogue(), table);
    // Naming the window plugin's "default" grants is_visible but not show, so that set covers one
    // and not the other.
    EXPECT_TRUE(a.check("plugin:window|is_visible", "main", fw::OriginKind::Local).ok());
    EXPECT_FALSE(a.check("plugin:window|show", "main", fw::OriginKind::Local).ok());
}

TEST(Catalogue, DenyOverridesAllow) {
    fw::AccessTable table;
    // The allow for "*" grants every window, and the deny for "main" takes back only main, so
    // "other" still passes.
    table.allowed.push_back({"event", "allow-emit", {"*"}, fw::OriginKind::Local});
    table.denied.push_back({"event", "deny-emit", {"main"}, fw::OriginKind::Local});
    fw::Authority a(fw::framework_catalogue(), table);
    EXPECT_FALSE(a.check("plugin:event|emit", "main", fw::OriginKind::Local).ok());
    EXPECT_TRUE(a.check("plugin:event|emit", "other", fw::OriginKind::Local).ok());
}

}  // namespace
