#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace embed {

// Best compression: the build pays once, every start of the program gains.
fw::Result<std::vector<std::uint8_t>> brotli_compress(std::string_view bytes);

// "'sha256-<standard Base64>'", a policy source for exactly these bytes.
std::string csp_sha256(std::string_view bytes);

}  // namespace embed
