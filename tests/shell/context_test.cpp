/*
 * Checks the fixed application context that build_app_context makes from the bundled asset table.
 * Each test builds a fresh context through one helper and then reads one part of it: identity and
 * package data, the single window record, the content security policy text, the default window
 * icon, the access table, and the embedded page assets. The expected values are written out here,
 * so any change to the shell's configuration or bundled files has to be made in these tests too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app_assets.hpp"
#include "app_context.hpp"

namespace {

// Each test builds its own context here, so no test can see another's changes; a failed build is
// reported through the EXPECT.
fw::Context context() {
    auto c = build_app_context(app_assets::table());
    EXPECT_TRUE(c.ok());
    return std::move(c).value();
}

TEST(AppContext, IdentityAndPackageInformation) {
    fw::Context c = context();
    EXPECT_EQ(c.config.identity.product_name, "Orvel Agent");
    EXPECT_EQ(c.config.identity.version, "0.1.6");
    const std::string& id = c.config.identity.identifier;
    // Only the count of dots is checked, not the parts: "a.b.c" passes, while "a.b" or "a.b.c.d"
    // fail.
    EXPECT_EQ(std::count(id.begin(), id.end(), '.'), 2) << "reverse-domain form: " << id;
    EXPECT_EQ(c.package_info.name, "Orvel Agent");
    EXPECT_EQ(c.package_info.package_name, "orvel-agent-shell");
    EXPECT_EQ(c.package_info.version.major, 0u);
    EXPECT_EQ(c.package_info.version.minor, 1u);
    EXPECT_EQ(c.package_info.version.patch, 6u);
    // An empty pre-release part means the version is a plain release, matching the 0, 1 and 6
    // checked above.
    EXPECT_TRUE(c.package_info.version.pre.empty());
    EXPECT_TRUE(c.package_info.authors.empty());
    EXPECT_TRUE(c.package_info.description.empty());
    EXPECT_EQ(c.config.frontend_dist, "../ui/dist");
    EXPECT_EQ(c.config.bundle_icons, std::vector<std::string>{"icons/icon.ico"});
    EXPECT_FALSE(c.app_icon.has_value());
    EXPECT_FALSE(c.tray_icon.has_value());
    EXPECT_TRUE(c.plugin_global_scripts.empty());
}

TEST(AppContext, TheOneWindowRecord) {
    fw::Context c = context();
    ASSERT_EQ(c.config.windows.size(), 1u);
    const fw::WindowConfig& w = c.config.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create);
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Orvel Agent");
    EXPECT_EQ(w.width, 720);
    EXPECT_EQ(w.height, 768);
    EXPECT_EQ(w.min_width, 640);
    EXPECT_EQ(w.min_height, 560);
    // These optional fields must all be unset, so the window has no maximum size and no fixed
    // position.
    EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
    EXPECT_FALSE(w.center);
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
    EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_top || w.always_on_bottom || w.skip_taskbar);
    EXPECT_TRUE(w.visible && w.focus && w.focusable && w.decorations && w.shadow);
    EXPECT_FALSE(w.transparent || w.content_protected || w.incognito);
    EXPECT_FALSE(w.zoom_hotkeys_enabled);
    EXPECT_FALSE(w.use_https_scheme);
    EXPECT_FALSE(w.browser_extensions_enabled);
    EXPECT_TRUE(w.drag_drop_enabled && w.general_autofill_enabled);
    EXPECT_FALSE(w.data_directory || w.user_agent || w.proxy_url || w.devtools);
}

TEST(AppContext, PolicyText) {
    fw::Context c = context();
    ASSERT_TRUE(c.config.security.csp.has_value());
    EXPECT_EQ(*c.config.security.csp, "default-src 'self'; connect-src 'self' http://127.0.0.1:*");
    // The length is checked again so that a failure also shows the size of the text.
    EXPECT_EQ(c.config.security.csp->size(), 57u);
    EXPECT_FALSE(c.config.security.dev_csp.has_value());
    EXPECT_FALSE(c.config.security.freeze_prototype);
    EXPECT_FALSE(c.config.security.asset_protocol);
}

TEST(AppContext, DefaultWindowIconIsTheLogosThirtyTwoPixelImage) {
    fw::Context c = context();
    ASSERT_TRUE(c.default_window_icon.has_value());
    const fw::Image& icon = *c.default_window_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // 32 by 32 pixels at four bytes each (RGBA) gives 32 * 32 * 4 = 4096 bytes.
    ASSERT_EQ(icon.size(), 4096u);
    std::ifstream f(ICON_RGBA, std::ios::binary);
    // Reads the whole file as bytes; if it cannot be opened the vector stays empty and the
    // comparison below fails.
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(std::vector<std::uint8_t>(icon.rgba, icon.rgba + icon.size()), file);
}

TEST(AppContext, AccessGrantsOnlyListenAndUnlistenToMainOnTheLocalOrigin) {
    fw::Context c = context();
    const auto& table = c.authority.table();
    ASSERT_EQ(table.allowed.size(), 2u);
    EXPECT_TRUE(table.denied.empty());
    EXPECT_FALSE(table.has_app_manifest);
    for (const auto& g : table.allowed) {
        EXPECT_EQ(g.plugin, "event");
        EXPECT_EQ(g.windows, std::vector<std::string>{"main"});
        EXPECT_EQ(g.origin, fw::OriginKind::Local);
    }
    EXPECT_EQ(table.allowed[0].permission, "allow-listen");
    EXPECT_EQ(table.allowed[1].permission, "allow-unlisten");
    // Granted plugin commands pass only if a grant names them: listen has one, emit has none.
    EXPECT_TRUE(c.authority.check("plugin:event|listen", "main", fw::OriginKind::Local).ok());
    EXPECT_FALSE(c.authority.check("plugin:event|emit", "main", fw::OriginKind::Local).ok());
    // The shell's own command passes for the local origin but is refused for a remote one, even in
    // the same window.
    EXPECT_TRUE(c.authority.check("open_folder", "main", fw::OriginKind::Local).ok());
    EXPECT_FALSE(c.authority.check("open_folder", "main", fw::OriginKind::Remote).ok());
}

TEST(AppContext, AssetsHoldThePage) {
    fw::Context c = context();
    ASSERT_NE(c.assets, nullptr);
    auto page = c.assets->get("/index.html");
    ASSERT_TRUE(page.has_value());
    std::string text(page->begin(), page->end());
    EXPECT_NE(text.find("Iniciando Orvel Agent"), std::string::npos);
    // The page has five policy hashes recorded for it in the asset table.
    EXPECT_EQ(c.assets->csp_hashes("/index.html").size(), 5u);
}

}  // namespace
