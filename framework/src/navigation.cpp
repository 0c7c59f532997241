#include "navigation.hpp"

#include <cctype>

namespace fw::detail {

namespace {

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

bool same_origin(std::string_view uri, std::string_view origin) {
    auto sep = origin.find("://");
    if (sep == std::string_view::npos) return false;
    std::string_view scheme = origin.substr(0, sep + 3);
    std::string_view host = origin.substr(sep + 3);
    // Schemes compare without case, as a URL parser reads them; the host must
    // be the one the page was loaded from, byte for byte.
    if (uri.size() < scheme.size() || !iequals(uri.substr(0, scheme.size()), scheme)) return false;
    std::string_view rest = uri.substr(scheme.size());
    if (!rest.starts_with(host)) return false;
    rest.remove_prefix(host.size());
    // "app://localhost.evil", "app://localhost:1", "app://localhost@evil" name other places.
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool may_navigate(std::string_view uri, std::string_view origin) { return same_origin(uri, origin); }

}  // namespace fw::detail
