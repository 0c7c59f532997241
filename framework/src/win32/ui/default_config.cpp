/*
 * Gives a builder preset with this platform's message-loop runtime.
 */
#include "framework/app.hpp"
#include "runtime.hpp"

namespace fw {

Builder Builder::default_config() {
    Builder b;
    b.runtime(detail::make_platform_runtime());
    return b;
}

}  // namespace fw
