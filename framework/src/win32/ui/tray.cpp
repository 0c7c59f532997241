/*
 * Builds a tray icon from its attributes: the icon image, a popup menu whose commands are numbered
 * from 1, and a hidden top-level window whose messages go to Tray::handle through the class's
 * forwarding procedure. The shell reports mouse activity on the icon to that window as
 * kCallbackMessage. handle passes it through mouse() to report(), which adds the cursor position
 * and the icon's rectangle before calling the sink. Leaving the icon is found by a timer that
 * polls check_left while hovering_ is set. The TaskbarCreated broadcast re-adds the icon, and the
 * destructor removes it before destroying the window and the menu.
 */
#include "win32/ui/tray.hpp"

#include <shellapi.h>

#include "win32/ui/window_class.hpp"
#include "win32/wide.hpp"

namespace fw::win32 {

namespace {

// The tray window's class is registered by this name with CS_DBLCLKS the first time a tray is
// created, and later trays find it already registered.
constexpr const wchar_t* kClass = L"fw-tray";
// The shell knows the icon by this id together with hwnd_; adding, deleting and asking for the
// rectangle all use the same pair.
constexpr UINT kIconId = 1;
// The id of the leave timer on the tray window; handle tells it apart from other timers by this
// id.
constexpr UINT_PTR kLeaveTimer = 1;
// The shell reports moves over the icon but not its leaving: the pointer is
// looked at this often while it is over the icon.
constexpr UINT kLeavePollMs = 100;

}  // namespace

// The static is registered on the first call only, so every call returns the same number and
// handle can compare messages against it.
UINT Tray::taskbar_created_message() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

Result<std::unique_ptr<Tray>> Tray::create(const TrayAttributes& attrs, detail::TraySink sink) {
    // Built with new because the constructor is private; the unique_ptr owns the object for as
    // long as the window exists.
    std::unique_ptr<Tray> tray(new Tray());
    tray->sink_ = std::move(sink);
    if (attrs.tooltip) tray->tooltip_ = widen(*attrs.tooltip);
    if (attrs.icon) {
        tray->icon_ = icon_from_image(*attrs.icon);
        if (!tray->icon_) return fail("failed to create the tray icon's image: " + last_error().message);
    }
    if (attrs.menu) {
        tray->menu_ = CreatePopupMenu();
        if (!tray->menu_) return fail("failed to create the tray menu: " + last_error().message);
        for (const MenuItem& item : attrs.menu->items()) {
            // An item's command number is its position plus one, so 0 stays free for "nothing
            // chosen"; for example, the third item gets command 3 and its id is item_ids_[2].
            tray->item_ids_.push_back(item.id());
            UINT flags = MF_STRING | (item.enabled() ? MF_ENABLED : MF_GRAYED);
            if (!AppendMenuW(tray->menu_, flags, tray->item_ids_.size(), widen(item.text()).c_str()))
                return fail("failed to create the tray menu: " + last_error().message);
        }
    }
    // The message is registered before the window exists, so its number is already known when any
    // message reaches handle.
    taskbar_created_message();
    // CS_DBLCLKS: the shell reports double-clicks only to windows that ask.
    if (!register_class<Tray>(kClass, CS_DBLCLKS))
        return fail("failed to create the tray window: " + last_error().message);
    // tray.get() is the creation parameter, which the forwarding procedure stores so that every
    // later message reaches this object's handle.
    tray->hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), tray.get());
    if (!tray->hwnd_) return fail("failed to create the tray window: " + last_error().message);
    // On failure the returned error drops the tray; its destructor destroys the window and the
    // menu, and it deletes no icon because added_ is still false.
    if (auto r = tray->add_icon(); !r) return r.error();
    return tray;
}

// The icon is deleted first, while hwnd_ is still valid, because the shell identifies it by the
// window and the id.
Tray::~Tray() {
    if (added_) {
        NOTIFYICONDATAW nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = hwnd_;
        nid.uID = kIconId;
        Shell_NotifyIconW(NIM_DELETE, &nid);
    }
    if (hwnd_) DestroyWindow(hwnd_);
    if (menu_) DestroyMenu(menu_);
}

Result<void> Tray::add_icon() {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = hwnd_;
    nid.uID = kIconId;
    // NIF_MESSAGE is always set; the icon and the tip are added only when they exist, so an empty
    // tray still gets its mouse messages.
    nid.uFlags = NIF_MESSAGE;
    nid.uCallbackMessage = kCallbackMessage;
    if (icon_) {
        nid.uFlags |= NIF_ICON;
        nid.hIcon = icon_.get();
    }
    if (!tooltip_.empty()) {
        nid.uFlags |= NIF_TIP;
        // nid starts zeroed and at most one wchar less than the field is copied, so the tip always
        // ends with a null; a longer tooltip is cut.
        wcsncpy(nid.szTip, tooltip_.c_str(), ARRAYSIZE(nid.szTip) - 1);
    }
    if (!Shell_NotifyIconW(NIM_ADD, &nid)) return fail("failed to add the tray icon to the notification area");
    // added_ tells the destructor that there is an icon to delete.
    added_ = true;
    return success();
}

// Returns an empty Rect when the shell gives no rectangle, and check_left treats a zero size as
// unknown.
Rect Tray::icon_rect() const {
    NOTIFYICONIDENTIFIER id{};
    id.cbSize = sizeof id;
    id.hWnd = hwnd_;
    id.uID = kIconId;
    RECT r{};
    if (FAILED(Shell_NotifyIconGetRect(&id, &r))) return {};
    return Rect{Position{double(r.left), double(r.top)}, double(r.right - r.left), double(r.bottom - r.top)};
}

// The position is the cursor at the time of the report, not where it was when the message was
// sent.
void Tray::report(TrayIconEvent::Kind kind, MouseButton button, ButtonState state) {
    if (!sink_.icon_event) return;
    TrayIconEvent e;
    e.kind = kind;
    POINT p{};
    GetCursorPos(&p);
    e.position = Position{double(p.x), double(p.y)};
    e.rect = icon_rect();
    e.button = button;
    e.button_state = state;
    sink_.icon_event(e);
}

// Double clicks take report's default state, Up. Every move records the pointer for check_left.
// The first move sets hovering_, starts the poll and reports Enter, and later moves report Move.
void Tray::mouse(UINT message) {
    using K = TrayIconEvent::Kind;
    switch (message) {
        case WM_LBUTTONDOWN: return report(K::Click, MouseButton::Left, ButtonState::Down);
        case WM_LBUTTONUP: return report(K::Click, MouseButton::Left, ButtonState::Up);
        case WM_RBUTTONDOWN: return report(K::Click, MouseButton::Right, ButtonState::Down);
        case WM_RBUTTONUP: return report(K::Click, MouseButton::Right, ButtonState::Up);
        case WM_MBUTTONDOWN: return report(K::Click, MouseButton::Middle, ButtonState::Down);
        case WM_MBUTTONUP: return report(K::Click, MouseButton::Middle, ButtonState::Up);
        case WM_LBUTTONDBLCLK: return report(K::DoubleClick, MouseButton::Left);
        case WM_RBUTTONDBLCLK: return report(K::DoubleClick, MouseButton::Right);
        case WM_MBUTTONDBLCLK: return report(K::DoubleClick, MouseButton::Middle);
        case WM_MOUSEMOVE:
            GetCursorPos(&last_pointer_);
            if (hovering_) return report(K::Move);
            hovering_ = true;
            SetTimer(hwnd_, kLeaveTimer, kLeavePollMs, nullptr);
            return report(K::Enter);
        default: return;
    }
}

// With a rectangle at left 100 and width 16, x from 100 to 115 counts as inside, and 116 is
// outside.
void Tray::check_left() {
    POINT p{};
    GetCursorPos(&p);
    Rect r = icon_rect();
    bool inside;
    if (r.width > 0 && r.height > 0)
        inside =
            p.x >= r.position.x && p.x < r.position.x + r.width && p.y >= r.position.y && p.y < r.position.y + r.height;
    else
        // Without the icon's rectangle: a pointer that moved without a move
        // over the icon being reported has left it.
        inside = p.x == last_pointer_.x && p.y == last_pointer_.y;
    if (inside) return;
    // The timer stops and hovering_ is cleared before Leave is reported, so the next move starts a
    // new Enter.
    KillTimer(hwnd_, kLeaveTimer);
    hovering_ = false;
    report(TrayIconEvent::Kind::Leave);
}

void Tray::popup_menu_at_cursor() {
    if (!menu_) return;
    POINT p{};
    GetCursorPos(&p);
    // A tray menu closes on a click elsewhere only when its window is in the
    // foreground; the posted message lets it close on the first such click.
    SetForegroundWindow(hwnd_);
    // TPM_RETURNCMD returns the chosen command instead of posting WM_COMMAND, and it returns 0
    // when the menu is dismissed.
    UINT command =
        UINT(TrackPopupMenu(menu_, TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                            p.x, p.y, 0, hwnd_, nullptr));
    PostMessageW(hwnd_, WM_NULL, 0, 0);
    // A command outside 1 to item_ids_.size() chooses nothing; command 2, for example, sends
    // item_ids_[1].
    if (command >= 1 && command <= item_ids_.size() && sink_.menu_item) sink_.menu_item(item_ids_[command - 1]);
}

LRESULT Tray::handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kCallbackMessage) {
        // The low word of lp is the mouse message; its higher bits are dropped.
        mouse(UINT(LOWORD(lp)));
        return 0;
    }
    if (msg == WM_TIMER && wp == kLeaveTimer) {
        check_left();
        return 0;
    }
    // The number is only known at run time, so it is compared here rather than in a switch.
    if (msg == taskbar_created_message()) {
        // A new taskbar knows nothing of the icon.
        added_ = false;
        (void)add_icon();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace fw::win32
