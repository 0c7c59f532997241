/*
 * Compresses asset bytes with Brotli and makes the policy hash source for a text, each with one
 * library call.
 */
#include "encode.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace embed {

fw::Result<std::vector<std::uint8_t>> brotli_compress(std::string_view bytes) {
    // The buffer is sized for the worst case up front, and `size` goes in as its capacity and
    // comes back as the bytes written, so the vector is shrunk after.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t size = out.size();
    // The standard window limit: a large-window stream is not plain RFC 7932.
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data()))
        return fw::fail("Brotli compression failed");
    out.resize(size);
    return out;
}

std::string csp_sha256(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    // The 32 digest bytes make 4 * 11 = 44 Base64 characters plus the NUL that EVP_EncodeBlock
    // adds, and n is the 44.
    unsigned char base64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    const int n = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64), std::size_t(n)) + "'";
}

}  // namespace embed
