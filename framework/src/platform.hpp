#pragma once
// What each platform folder (posix/, win32/) provides to the portable core.
#include <cstdint>
#include <filesystem>
#include <span>

#include "framework/result.hpp"

namespace fw::platform {

// The full path of the running executable, as the system reports it.
Result<std::filesystem::path> current_exe();

// The user's data folder for applications (XDG_DATA_HOME, %LOCALAPPDATA%).
Result<std::filesystem::path> user_data_dir();

// Fills buf from the system's cryptographic random source.
Result<void> random_bytes(std::span<std::uint8_t> buf);

}  // namespace fw::platform
