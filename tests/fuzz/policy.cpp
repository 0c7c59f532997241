/*
 * Splits a policy header at each ';' into directives and reads each directive as words split on
 * white space, the first word naming it and the rest being its sources; hashes_of then narrows a
 * directive's sources to its SHA-256 ones.
 */
#include "policy.hpp"

#include <sstream>

namespace fuzz {

std::optional<std::vector<std::string>> directive(std::string_view header, std::string_view name) {
    std::size_t start = 0;
    // The <= lets an empty piece after a final ';' still be read; once start passes the header's
    // size, no piece is left and the name was not found.
    while (start <= header.size()) {
        auto end = header.find(';', start);
        if (end == std::string_view::npos) end = header.size();
        std::istringstream words{std::string(header.substr(start, end - start))};
        std::string first;
        // The first directive with that name answers, so a later repeat of the same name is never
        // seen.
        if (words >> first && first == name) {
            std::vector<std::string> sources;
            for (std::string w; words >> w;) sources.push_back(w);
            return sources;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::vector<std::string> hashes_of(const std::vector<std::string>& sources) {
    std::vector<std::string> out;
    for (const auto& s : sources)
        if (s.starts_with("'sha256-")) out.push_back(s);
    return out;
}

}  // namespace fuzz
