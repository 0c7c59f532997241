#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/acl.hpp"
#include "framework/assets.hpp"
#include "framework/config.hpp"

namespace fw {

// Everything the application hands to the framework besides its handlers.
struct Context {
    Config config;
    PackageInfo package_info;
    std::optional<std::vector<std::uint8_t>> app_icon;
    std::optional<Image> default_window_icon;
    std::optional<Image> tray_icon;
    Authority authority;
    std::unique_ptr<Assets> assets;
    std::vector<std::string> plugin_global_scripts;
};

}  // namespace fw
