/*
 * Forwards each window call to the core's backend and returns a "window is gone" error once the
 * backend is cleared; the label is read from the core itself.
 */
#include "app_core.hpp"

namespace fw {

namespace {
// The same error is used by every forwarding call.
Error gone() { return fail("window is gone"); }
}  // namespace

const std::string& Window::label() const { return core_->label; }

Result<void> Window::show() const {
    if (!core_->backend) return gone();
    return core_->backend->show();
}
Result<void> Window::hide() const {
    if (!core_->backend) return gone();
    return core_->backend->hide();
}
Result<void> Window::set_focus() const {
    if (!core_->backend) return gone();
    return core_->backend->set_focus();
}
Result<bool> Window::is_visible() const {
    if (!core_->backend) return gone();
    return core_->backend->is_visible();
}

}  // namespace fw
