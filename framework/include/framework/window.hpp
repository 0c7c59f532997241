#pragma once
#include <memory>
#include <string>

#include "framework/result.hpp"

namespace fw {

namespace detail {
class WindowCore;
struct CoreAccess;
}  // namespace detail

// A handle to a window of the application; copies refer to the same window.
class Window {
public:
    explicit Window(std::shared_ptr<detail::WindowCore> core) : core_(std::move(core)) {}
    const std::string& label() const;
    Result<void> show() const;
    Result<void> hide() const;
    Result<void> set_focus() const;
    Result<bool> is_visible() const;

private:
    friend struct detail::CoreAccess;
    std::shared_ptr<detail::WindowCore> core_;
};

}  // namespace fw
