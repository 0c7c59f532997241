/*
 * Looks up assets stored Brotli-compressed in a table and inflates them on request, with nothing
 * cached, so each get decodes afresh; it also gathers a page's CSP hashes and walks the stored
 * entries.
 */
#include "framework/embedded_assets.hpp"

#include <brotli/decode.h>

#include <memory>

namespace fw {

namespace {
// Each pass grows the output by this many bytes, then trims back to what the decoder actually
// wrote.
constexpr std::size_t kPiece = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};
}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream) {
    // The deleter frees the decoder state on every return path.
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return std::nullopt;

    // Compressed assets expand about threefold; starting at the stored size
    // spares the first few reallocations without guessing the final size.
    std::vector<std::uint8_t> out;
    out.reserve(stream.size());
    std::size_t avail_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    for (;;) {
        const std::size_t filled = out.size();
        out.resize(filled + kPiece);
        std::size_t avail_out = kPiece;
        std::uint8_t* next_out = out.data() + filled;
        const BrotliDecoderResult r =
            BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        // If the decoder wrote 1000 bytes, avail_out is left at 3096, so the size becomes filled +
        // 1000.
        out.resize(filled + (kPiece - avail_out));
        // The piece was filled, so the loop adds another one; the whole input was given at once,
        // so needing more input means the stream is cut short.
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        if (r == BROTLI_DECODER_RESULT_SUCCESS && avail_in == 0) return out;
        return std::nullopt;  // error, cut short, or trailing bytes
    }
}

// Linear search where the first matching key wins; an absent key or a failed decode both give
// nullopt.
std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view key) const {
    for (const AssetEntry& e : table_.entries)
        if (e.key == key) return brotli_decode(e.stored);
    return std::nullopt;
}

std::vector<CspHash> EmbeddedAssets::csp_hashes(std::string_view key) const {
    // Global hashes come first, then those of the first page with this key; an unknown key yields
    // the global ones only.
    std::vector<CspHash> out(table_.global_hashes.begin(), table_.global_hashes.end());
    for (const PageHashes& page : table_.page_hashes)
        if (page.key == key) {
            out.insert(out.end(), page.hashes.begin(), page.hashes.end());
            break;
        }
    return out;
}

void EmbeddedAssets::for_each(
    const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>& f) const {
    // Hands out the stored, still-compressed bytes.
    for (const AssetEntry& e : table_.entries) f(e.key, e.stored);
}

}  // namespace fw
