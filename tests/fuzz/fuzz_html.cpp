// A built page through the embedder's preparation, then served: each hash the
// embedder recorded must be the SHA-256 of the inline script as the web view
// receives it, or the embedder must refuse the page.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "encode.hpp"
#include "framework/asset_server.hpp"
#include "framework/assets.hpp"
#include "html.hpp"
#include "page.hpp"
#include "policy.hpp"
#include "property.hpp"

namespace {

// One page at "/index.html" with the hashes the embedder recorded.
class OnePage : public fw::Assets {
public:
    explicit OnePage(const embed::PreparedPage& page) : page_(page) {
        for (const auto& h : page_.script_hashes) hashes_.push_back({fw::CspHash::Kind::Script, h});
    }
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
        if (key != "/index.html") return std::nullopt;
        return std::vector<std::uint8_t>(page_.text.begin(), page_.text.end());
    }
    std::vector<fw::CspHash> csp_hashes(std::string_view key) const override {
        return key == "/index.html" ? hashes_ : std::vector<fw::CspHash>{};
    }
    void for_each(const std::function<void(std::string_view, std::span<const std::uint8_t>)>&) const override {}

private:
    const embed::PreparedPage& page_;
    std::vector<fw::CspHash> hashes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string html(reinterpret_cast<const char*>(data), size);
    auto prepared = embed::prepare_page(html);
    if (!prepared) return 0;  // refused, with its message

    const OnePage assets(*prepared);
    const fw::HttpResponse r =
        fw::serve_asset(assets, std::string("default-src 'self'"), "app://localhost", "app://localhost/");
    if (r.status != 200) fuzz::property_failed("the prepared page was not served");
    const std::string body(r.body.begin(), r.body.end());
    const std::string* policy = r.header("Content-Security-Policy");
    if (!policy) fuzz::property_failed("the page went out without its policy");

    auto sent = embed::inline_scripts(body);
    if (!sent) fuzz::property_failed("the page sent no longer reads as the page prepared");
    std::vector<std::string> received;
    for (std::string_view text : *sent) received.push_back(embed::csp_sha256(text));
    if (received != prepared->script_hashes)
        fuzz::property_failed("a recorded hash differs from the inline script the web view receives");
    const auto script_src = fuzz::directive(*policy, "script-src");
    const std::vector<std::string> listed = script_src ? fuzz::hashes_of(*script_src) : std::vector<std::string>{};
    if (listed != received) fuzz::property_failed("the policy does not list the recorded hashes");
    return 0;
}
