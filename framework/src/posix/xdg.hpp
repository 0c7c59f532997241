#pragma once
// The user's folders as the XDG base directory rules name them.
#include <filesystem>

#include "framework/result.hpp"

namespace fw::platform::xdg {

Result<std::filesystem::path> home();
// $<variable> when it is an absolute path, else home / fallback.
Result<std::filesystem::path> base_dir(const char* variable, const char* fallback);

}  // namespace fw::platform::xdg
