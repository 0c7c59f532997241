#include <openssl/rand.h>

#include "framework/csp.hpp"

namespace fw {

Result<std::uint64_t> fresh_nonce() {
    std::uint64_t n = 0;
    // A nonce that is not unpredictable defeats its purpose: fail instead.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&n), sizeof n) != 1)
        return fail("no random bytes for a policy nonce");
    return n;
}

}  // namespace fw
