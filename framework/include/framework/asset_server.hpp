#pragma once
// Answers the web view's requests for the application's own origin from the
// embedded assets. Portable: each platform's custom-scheme handler forwards
// the request address here and copies the answer back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/assets.hpp"

namespace fw {

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // in sending order
    std::vector<std::uint8_t> body;

    // The first header of that name (exact case), or nothing.
    const std::string* header(std::string_view name) const;
};

// `url` is the full request address; `origin` the scheme and host it is
// served under ("app://localhost"), also sent as the allowed CORS origin.
// Without a policy, pages go out as stored and without a policy header.
HttpResponse serve_asset(const Assets& assets, const std::optional<std::string>& csp, std::string_view origin,
                         std::string_view url);

}  // namespace fw
