// The tray on Shell_NotifyIconW with Wine's notification area as the host:
// the icon's callback messages become the framework's events, the menu opens
// at the cursor on left and right releases only, its commands reach the menu
// handler, and "TaskbarCreated" adds the icon again.
#include <windows.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include "app_core.hpp"
#include "env.hpp"
#include "files.hpp"
#include "framework/tray.hpp"
#include "loop.hpp"
#include "wait.hpp"
#include "win32/desktop.hpp"
#include "win32/ui/tray.hpp"

namespace {

using namespace support;
using Kind = fw::TrayIconEvent::Kind;
using fw::ButtonState;
using fw::MouseButton;

struct Seen {
    Kind kind;
    MouseButton button;
    ButtonState state;
    bool operator==(const Seen&) const = default;
};

class Tray : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(loop_.ok()) << loop_.build_error(); }

    // A tray icon with the default window icon's pixels, on the loop.
    void build(bool with_menu) {
        image_ = icon_32_rgba();
        ASSERT_EQ(image_.size(), 32u * 32 * 4);
        auto made = loop_.on_loop([&]() -> fw::Result<fw::TrayIcon> {
            const auto& app = loop_.app();
            fw::TrayIconBuilder b;
            b.icon(fw::Image{image_.data(), 32, 32});
            if (with_menu) {
                auto show = fw::MenuItem::with_id(app, "show", "Mostrar", true, std::nullopt);
                auto quit = fw::MenuItem::with_id(app, "quit", "Salir", true, std::nullopt);
                auto menu = fw::Menu::with_items(app, {show.value(), quit.value()});
                b.menu(menu.value());
            }
            b.on_tray_icon_event([this](const fw::TrayIcon&, const fw::TrayIconEvent& e) {
                std::lock_guard lock(mutex_);
                seen_.push_back({e.kind, e.button, e.button_state});
            });
            b.on_menu_event([this](const fw::AppHandle&, const fw::MenuEvent& e) {
                std::lock_guard lock(mutex_);
                chosen_.push_back(e.id);
            });
            return b.build(app);
        });
        ASSERT_TRUE(made.ok()) << made.error().message;
        tray_ = std::make_unique<fw::TrayIcon>(made.value());
        backend_ = dynamic_cast<fw::win32::Tray*>(fw::testing::tray_backend(*tray_));
        ASSERT_NE(backend_, nullptr);
    }

    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<std::string> chosen() {
        std::lock_guard lock(mutex_);
        return chosen_;
    }

    // Posts the icon's callback message, then looks, from the loop and after
    // it, whether a menu is open: a menu runs its own loop, which goes on
    // serving the application's. `while_open` acts on the open menu.
    bool post_and_see_menu(UINT mouse_message, const std::function<void()>& while_open = EndMenu) {
        PostMessageW(backend_->window(), fw::win32::Tray::kCallbackMessage, 1, mouse_message);
        std::promise<bool> open;
        loop_.app().dispatch([&] {
            HWND menu = FindWindowW(L"#32768", nullptr);
            bool visible = menu && IsWindowVisible(menu);
            if (visible) {
                GetWindowRect(menu, &menu_rect_);
                while_open();
            }
            open.set_value(visible);
        });
        return open.get_future().get();
    }

    bool icon_present() {
        NOTIFYICONDATAW nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = backend_->window();
        nid.uID = 1;
        return Shell_NotifyIconW(NIM_MODIFY, &nid);
    }

    LoopApp loop_{fw::Builder::default_config(), fw::testing::minimal_context(false)};
    std::vector<std::uint8_t> image_;
    std::unique_ptr<fw::TrayIcon> tray_;
    fw::win32::Tray* backend_ = nullptr;
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::vector<std::string> chosen_;
    RECT menu_rect_{};
};

TEST_F(Tray, EachCallbackMessageIsItsEvent) {
    build(false);
    // Over the icon, wherever the host shows it.
    NOTIFYICONIDENTIFIER id{sizeof id, backend_->window(), 1, {}};
    RECT r{};
    POINT over{200, 200};
    if (SUCCEEDED(Shell_NotifyIconGetRect(&id, &r))) over = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    SetCursorPos(over.x, over.y);

    const std::vector<std::pair<UINT, Seen>> table = {
        {WM_LBUTTONDOWN, {Kind::Click, MouseButton::Left, ButtonState::Down}},
        {WM_LBUTTONUP, {Kind::Click, MouseButton::Left, ButtonState::Up}},
        {WM_RBUTTONDOWN, {Kind::Click, MouseButton::Right, ButtonState::Down}},
        {WM_RBUTTONUP, {Kind::Click, MouseButton::Right, ButtonState::Up}},
        {WM_MBUTTONDOWN, {Kind::Click, MouseButton::Middle, ButtonState::Down}},
        {WM_MBUTTONUP, {Kind::Click, MouseButton::Middle, ButtonState::Up}},
        {WM_LBUTTONDBLCLK, {Kind::DoubleClick, MouseButton::Left, ButtonState::Up}},
        {WM_RBUTTONDBLCLK, {Kind::DoubleClick, MouseButton::Right, ButtonState::Up}},
        {WM_MBUTTONDBLCLK, {Kind::DoubleClick, MouseButton::Middle, ButtonState::Up}},
        {WM_MOUSEMOVE, {Kind::Enter, MouseButton::Left, ButtonState::Up}},
        {WM_MOUSEMOVE, {Kind::Move, MouseButton::Left, ButtonState::Up}},
    };
    std::vector<Seen> expected;
    for (const auto& [message, event] : table) {
        SendMessageW(backend_->window(), fw::win32::Tray::kCallbackMessage, 1, message);
        expected.push_back(event);
    }
    EXPECT_EQ(seen(), expected);

    // Away from the icon: it reports the pointer's leaving once.
    SetCursorPos(over.x + 300, over.y + 300);
    ASSERT_TRUE(wait_until([&] { return seen().size() == table.size() + 1; }));
    EXPECT_EQ(seen().back().kind, Kind::Leave);
    Sleep(500);
    EXPECT_EQ(seen().size(), table.size() + 1);
}

TEST_F(Tray, TheMenuOpensAtTheCursorOnLeftAndRightReleasesOnly) {
    build(true);
    SetCursorPos(400, 300);
    const std::vector<std::pair<UINT, bool>> table = {
        {WM_LBUTTONDOWN, false}, {WM_LBUTTONUP, true},    {WM_RBUTTONDOWN, false},
        {WM_RBUTTONUP, true},    {WM_MBUTTONDOWN, false}, {WM_MBUTTONUP, false},
    };
    for (const auto& [message, opens] : table) {
        menu_rect_ = {};
        EXPECT_EQ(post_and_see_menu(message), opens) << "mouse message " << message;
        if (opens) {
            // Its bottom-left corner at the cursor.
            EXPECT_EQ(menu_rect_.left, 400);
            EXPECT_EQ(menu_rect_.bottom, 300);
        }
    }
    EXPECT_TRUE(chosen().empty());
}

TEST_F(Tray, AChosenItemReachesTheMenuHandlerWithItsId) {
    build(true);
    SetCursorPos(400, 300);
    for (int downs : {1, 2}) {
        bool opened = post_and_see_menu(WM_RBUTTONUP, [&] {
            for (int i = 0; i < downs; ++i) PostMessageW(backend_->window(), WM_KEYDOWN, VK_DOWN, 0);
            PostMessageW(backend_->window(), WM_KEYDOWN, VK_RETURN, 0);
        });
        ASSERT_TRUE(opened);
        ASSERT_TRUE(wait_until([&] { return chosen().size() == std::size_t(downs); }));
    }
    EXPECT_EQ(chosen(), (std::vector<std::string>{"show", "quit"}));
}

TEST_F(Tray, TaskbarCreatedAddsTheIconAgain) {
    build(false);
    ASSERT_TRUE(icon_present());
    // A new taskbar has no icons: as if the old one had gone with this one.
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = backend_->window();
    nid.uID = 1;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
    ASSERT_FALSE(icon_present());
    // Broadcast as the shell does: only top-level windows receive it.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, fw::win32::Tray::taskbar_created_message(), 0, 0, SMTO_ABORTIFHUNG, 10000,
                        &result);
    EXPECT_TRUE(wait_until([&] { return icon_present(); }, 60s));
}

TEST_F(Tray, TheIconShowsTheImagePixelForPixel) {
    build(false);
    int w = 0, h = 0;
    auto px = icon_rgba(backend_->icon(), w, h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    EXPECT_TRUE(px == image_) << "the icon differs from the image";
}

}  // namespace
