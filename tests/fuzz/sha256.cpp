/*
 * Hashes the bytes with SHA-256 and writes the 32-byte digest in padded Base64 inside a policy
 * source.
 */
#include "sha256.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace fuzz {

std::string policy_hash(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    // 4 * ((32 + 2) / 3) gives 44 Base64 characters, plus 1 for the NUL that EVP_EncodeBlock
    // appends; n leaves that NUL out.
    unsigned char base64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    const int n = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64), std::size_t(n)) + "'";
}

}  // namespace fuzz
