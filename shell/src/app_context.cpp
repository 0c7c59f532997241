/*
 * Builds the app's Context from compiled constants. It sets one main window created at start, the
 * security settings, the icons, the package info from the parsed version, the embedded assets, and
 * an authority that lets the main window listen and unlisten to events. The only failure is a
 * version string that does not parse.
 */
#include "app_context.hpp"

#include "app_config.hpp"

namespace {

fw::WindowConfig main_window() {
    fw::WindowConfig w;
    w.label = app_config::kWindowLabel;
    w.create = true;
    w.url = "index.html";
    w.title = app_config::kWindowTitle;
    w.width = app_config::kWindowWidth;
    w.height = app_config::kWindowHeight;
    w.min_width = app_config::kWindowMinWidth;
    w.min_height = app_config::kWindowMinHeight;
    w.resizable = app_config::kWindowResizable;
    w.zoom_hotkeys_enabled = app_config::kWindowZoomHotkeys;
    return w;
}

fw::AccessTable access_table() {
    // The page may subscribe to and unsubscribe from events; its own commands
    // need no entry.
    fw::AccessTable table;
    // Each entry is limited to the main window's label and to local origins, so no other window or
    // origin gets these permissions.
    table.allowed.push_back({"event", "allow-listen", {app_config::kWindowLabel}, fw::OriginKind::Local});
    table.allowed.push_back({"event", "allow-unlisten", {app_config::kWindowLabel}, fw::OriginKind::Local});
    table.has_app_manifest = false;
    return table;
}

}  // namespace

fw::Result<fw::Context> build_app_context(fw::AssetTable assets) {
    fw::Context ctx;
    ctx.config.identity = {app_config::kProductName, app_config::kVersion, app_config::kIdentifier};
    ctx.config.windows = {main_window()};
    ctx.config.security.csp = app_config::kCsp;
    ctx.config.security.freeze_prototype = false;
    ctx.config.frontend_dist = app_config::kFrontendDist;
    ctx.config.bundle_icons = {app_config::kBundleIcon};
    ctx.config.plugins = fw::Json::object();

    // The version constant is checked here: a string that SemVer rejects fails the whole context
    // before the assets or the authority are set.
    auto version = fw::SemVer::parse(app_config::kVersion);
    if (!version) return fw::fail("invalid package version: " + version.error().message);
    ctx.package_info = {app_config::kProductName, version.value(), "", "", app_config::kPackageName};

    // The icon is square: kIconSize is used for both the width and the height.
    ctx.default_window_icon = fw::Image{app_config::kIconRgba, app_config::kIconSize, app_config::kIconSize};
    ctx.assets = std::make_unique<fw::EmbeddedAssets>(assets);
    ctx.authority = fw::Authority(fw::framework_catalogue(), access_table());
    return ctx;
}

// Does the same as build_app_context and passes the table on unchanged.
fw::Result<fw::Context> create_context_on_thread(fw::AssetTable assets) { return build_app_context(assets); }
