#pragma once
// Reading what the asset server sent: the sources of one directive of its
// policy header, and the texts of a page's inline scripts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The sources of the directive of that name; nothing when it is missing.
std::optional<std::vector<std::string>> directive(std::string_view header, std::string_view name);

// The sources of that directive that are hashes ("'sha256-...'"), in order.
std::vector<std::string> hashes_of(const std::vector<std::string>& sources);

}  // namespace fuzz
