#pragma once
// The tray icon on Shell_NotifyIconW. Its hidden window receives the icon's
// mouse messages and the "TaskbarCreated" broadcast, which is sent to
// top-level windows only: so it is a hidden top-level window, not a
// message-only one.
#include <memory>
#include <string>
#include <vector>

#include "runtime.hpp"
#include "win32/handle.hpp"
#include "win32/win.hpp"

namespace fw::win32 {

class Tray : public detail::TrayBackend {
public:
    static Result<std::unique_ptr<Tray>> create(const TrayAttributes& attrs, detail::TraySink sink);
    ~Tray() override;

    void popup_menu_at_cursor() override;

    // The icon's messages arrive as this message, the mouse message in lParam.
    static constexpr UINT kCallbackMessage = WM_APP + 1;
    static UINT taskbar_created_message();
    HWND window() const { return hwnd_; }
    HICON icon() const { return icon_.get(); }
    HMENU menu() const { return menu_; }

    LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

private:
    Tray() = default;
    Result<void> add_icon();
    void mouse(UINT message);
    void check_left();
    void report(TrayIconEvent::Kind kind, MouseButton button = MouseButton::Left, ButtonState state = ButtonState::Up);
    Rect icon_rect() const;

    detail::TraySink sink_;
    HWND hwnd_ = nullptr;
    Icon icon_;
    HMENU menu_ = nullptr;
    std::vector<std::string> item_ids_;  // command n is item_ids_[n - 1]
    std::wstring tooltip_;
    bool added_ = false;
    bool hovering_ = false;
    POINT last_pointer_{};
};

// A 32-bit icon with the image's alpha, or nullptr.
Icon icon_from_image(const Image& image);

}  // namespace fw::win32
