/*
 * Fills a buffer with cryptographic random bytes from OpenSSL, failing rather than returning weak
 * ones.
 */
#include <openssl/rand.h>

#include "platform.hpp"

namespace fw::platform {

Result<void> random_bytes(std::span<std::uint8_t> buf) {
    if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) return fail("no random bytes");
    return success();
}

}  // namespace fw::platform
