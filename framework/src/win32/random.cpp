// clang-format off
#include "win32/win.hpp"
#include <bcrypt.h>
// clang-format on

#include "platform.hpp"

namespace fw::platform {

// Fills every byte of buf from the system-preferred generator, so no algorithm handle is opened;
// negative NTSTATUS values are failures.
Result<void> random_bytes(std::span<std::uint8_t> buf) {
    NTSTATUS status = BCryptGenRandom(nullptr, buf.data(), ULONG(buf.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) return fail("no random bytes");
    return success();
}

}  // namespace fw::platform
