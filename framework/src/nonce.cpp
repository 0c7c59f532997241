#include "framework/csp.hpp"
#include "platform.hpp"

namespace fw {

Result<std::uint64_t> fresh_nonce() {
    std::uint64_t n = 0;
    // A nonce that is not unpredictable defeats its purpose: fail instead.
    if (!platform::random_bytes({reinterpret_cast<std::uint8_t*>(&n), sizeof n}))
        return fail("no random bytes for a policy nonce");
    return n;
}

}  // namespace fw
