#pragma once
// The application's configuration as the framework reads it: identity, windows,
// security, build and packaging. The product fills it in; the framework never
// reads a configuration file at run time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.hpp"
#include "framework/result.hpp"

namespace fw {

// What the backends apply. The framework itself reads label (the bridge's
// window), create and visible (the headless runtime too). The GTK web window
// applies url, title, width, height, the four min/max sizes, x with y, center,
// resizable, decorations, skip_taskbar, always_on_top, focusable, focus,
// visible, javascript_disabled, devtools, user_agent and zoom_hotkeys_enabled.
// Every other field is read by no backend here: it keeps the configuration's
// full shape for a Windows web view backend, which the Windows build does not
// have (it reports that no web view exists).
struct WindowConfig {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";
    std::string title = "";
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<double> x, y;
    bool center = false;
    bool prevent_overflow = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool decorations = true;
    bool transparent = false;
    bool shadow = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> theme;
    std::optional<std::string> window_class;
    std::optional<std::string> parent;
    std::optional<std::string> background_color;
    std::optional<std::string> user_agent;
    std::optional<std::string> additional_browser_args;
    std::optional<std::string> proxy_url;
    std::optional<std::string> data_directory;
    bool incognito = false;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    std::optional<bool> devtools;
    bool javascript_disabled = false;
    std::optional<bool> background_throttling;
    bool general_autofill_enabled = true;
};

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
};

struct SecurityConfig {
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    bool isolation = false;
    bool asset_protocol = false;
};

struct Config {
    Identity identity;
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    std::optional<std::string> tray_icon;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    Json plugins = Json::object();
};

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre;
    std::string build;
    static Result<SemVer> parse(std::string_view text);
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Straight RGBA rows, top to bottom, not premultiplied. Borrowed: the bytes
// live in the executable.
struct Image {
    const std::uint8_t* rgba = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t size() const { return std::size_t(width) * height * 4; }
};

}  // namespace fw
