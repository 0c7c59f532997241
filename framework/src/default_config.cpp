// Compiled into fw::windowing, whichever backend it holds: the platform's
// runtime is what a default builder starts with.
#include "framework/app.hpp"
#include "runtime.hpp"

namespace fw {

Builder Builder::default_config() {
    Builder b;
    b.runtime(detail::make_platform_runtime());
    return b;
}

}  // namespace fw
