/*
 * Menus and tray icons for the application. A MenuItem or Menu can be made only through its static
 * factory, which takes the AppHandle and can fail. TrayIconBuilder collects an id, an icon, texts,
 * a menu and two handlers into one TrayAttributes. build turns these into a TrayIcon, a handle
 * that shares a TrayCore with the framework.
 */
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/config.hpp"
#include "framework/events.hpp"
#include "framework/result.hpp"

namespace fw {

class AppHandle;
class TrayIcon;

class MenuItem {
public:
    static Result<MenuItem> with_id(const AppHandle& app, std::string id, std::string text, bool enabled,
                                    std::optional<std::string> accelerator);
    const std::string& id() const { return id_; }
    const std::string& text() const { return text_; }
    bool enabled() const { return enabled_; }
    const std::optional<std::string>& accelerator() const { return accelerator_; }

private:
    // Private, so a MenuItem exists only as the value of a successful with_id.
    MenuItem() = default;
    std::string id_, text_;
    bool enabled_ = true;
    std::optional<std::string> accelerator_;
};

class Menu {
public:
    static Result<Menu> with_items(const AppHandle& app, std::vector<MenuItem> items);
    const std::vector<MenuItem>& items() const { return items_; }

private:
    // Private for the same reason: a Menu comes only from with_items.
    Menu() = default;
    std::vector<MenuItem> items_;
};

using MenuEventHandler = std::function<void(const AppHandle&, const MenuEvent&)>;
using TrayIconEventHandler = std::function<void(const TrayIcon&, const TrayIconEvent&)>;

struct TrayAttributes {
    std::string id;
    // Image only borrows its RGBA bytes, so the pixels must stay valid for as long as the tray
    // uses them.
    std::optional<Image> icon;
    std::optional<std::string> tooltip;
    std::optional<std::string> title;
    std::optional<Menu> menu;
    // Menu handlers get the AppHandle and the chosen item's id. Tray handlers get the TrayIcon the
    // pointer event happened on.
    MenuEventHandler on_menu_event;
    TrayIconEventHandler on_tray_icon_event;
};

namespace detail {
class TrayCore;
struct CoreAccess;
}  // namespace detail

class TrayIcon {
public:
    // Copies of a TrayIcon share the same core through the shared_ptr.
    explicit TrayIcon(std::shared_ptr<detail::TrayCore> core) : core_(std::move(core)) {}
    const std::string& id() const;
    AppHandle app_handle() const;

private:
    // Lets the framework's detail code reach the core behind the handle without a public accessor.
    friend struct detail::CoreAccess;
    std::shared_ptr<detail::TrayCore> core_;
};

class TrayIconBuilder {
public:
    TrayIconBuilder& id(std::string id);
    TrayIconBuilder& icon(Image image);
    TrayIconBuilder& tooltip(std::string text);
    TrayIconBuilder& title(std::string text);
    TrayIconBuilder& menu(Menu menu);
    TrayIconBuilder& on_menu_event(MenuEventHandler handler);
    TrayIconBuilder& on_tray_icon_event(TrayIconEventHandler handler);
    Result<TrayIcon> build(const AppHandle& app);

private:
    TrayAttributes attrs_;
};

}  // namespace fw
