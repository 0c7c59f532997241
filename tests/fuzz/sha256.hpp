#pragma once
#include <string>
#include <string_view>

namespace fuzz {
// "'sha256-<standard Base64>'": the policy source that admits exactly these bytes.
std::string policy_hash(std::string_view bytes);
}  // namespace fuzz
