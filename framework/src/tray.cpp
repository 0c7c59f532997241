// The tray layer's rules: every press and release is a click event, and the
// menu opens at the cursor on the release of the left or the right button.
#include "app_core.hpp"

namespace fw {

using detail::AppCore;
using detail::TrayCore;

Result<MenuItem> MenuItem::with_id(const AppHandle&, std::string id, std::string text, bool enabled,
                                   std::optional<std::string> accelerator) {
    // Only an empty id is refused; the text may be empty, and the app handle goes unused.
    if (id.empty()) return fail("menu item id must not be empty");
    MenuItem item;
    item.id_ = std::move(id);
    item.text_ = std::move(text);
    item.enabled_ = enabled;
    item.accelerator_ = std::move(accelerator);
    return item;
}

Result<Menu> Menu::with_items(const AppHandle&, std::vector<MenuItem> items) {
    // A pairwise check; the error names the first repeated id found.
    for (std::size_t i = 0; i < items.size(); ++i)
        for (std::size_t j = i + 1; j < items.size(); ++j)
            if (items[i].id() == items[j].id()) return fail("duplicate menu item id: " + items[i].id());
    Menu menu;
    menu.items_ = std::move(items);
    return menu;
}

const std::string& TrayIcon::id() const { return core_->attrs.id; }
// The tray holds the app core only weakly, so this handle is empty once the core is gone.
AppHandle TrayIcon::app_handle() const { return AppHandle(core_->app.lock()); }

TrayIconBuilder& TrayIconBuilder::id(std::string id) {
    attrs_.id = std::move(id);
    return *this;
}
TrayIconBuilder& TrayIconBuilder::icon(Image image) {
    attrs_.icon = image;
    return *this;
}
TrayIconBuilder& TrayIconBuilder::tooltip(std::string text) {
    attrs_.tooltip = std::move(text);
    return *this;
}
TrayIconBuilder& TrayIconBuilder::title(std::string text) {
    attrs_.title = std::move(text);
    return *this;
}
TrayIconBuilder& TrayIconBuilder::menu(Menu menu) {
    attrs_.menu = std::move(menu);
    return *this;
}
TrayIconBuilder& TrayIconBuilder::on_menu_event(MenuEventHandler handler) {
    attrs_.on_menu_event = std::move(handler);
    return *this;
}
TrayIconBuilder& TrayIconBuilder::on_tray_icon_event(TrayIconEventHandler handler) {
    attrs_.on_tray_icon_event = std::move(handler);
    return *this;
}

Result<TrayIcon> TrayIconBuilder::build(const AppHandle& app) {
    const auto& app_core = detail::CoreAccess::of(app);
    AppCore& core = *app_core;
    // An icon that is set but holds no bytes is refused; leaving the icon unset is allowed.
    if (attrs_.icon && attrs_.icon->size() == 0) return fail("tray icon image is empty");
    auto tray = std::make_shared<TrayCore>();
    tray->app = app_core;
    tray->attrs = attrs_;
    // An unnamed tray gets "tray-" plus the app's next counter value, and only generated ids
    // advance the counter.
    if (tray->attrs.id.empty()) tray->attrs.id = "tray-" + std::to_string(core.next_tray_id++);
    // The sink callbacks hold the tray weakly, so the backend that owns them does not keep it
    // alive; input that arrives after the tray is gone is dropped.
    std::weak_ptr<TrayCore> weak = tray;
    detail::TraySink sink;
    sink.icon_event = [weak](const TrayIconEvent& event) {
        if (auto t = weak.lock()) t->on_icon_event(TrayIcon(t), event);
    };
    sink.menu_item = [weak](const std::string& id) {
        if (auto t = weak.lock()) t->on_menu_item(id);
    };
    auto backend = core.runtime->create_tray(tray->attrs, std::move(sink));
    if (!backend) return backend.error();
    // The tray joins the app's list only once its backend exists, so a failed create adds nothing
    // to trays, although the id counter has already moved on.
    tray->backend = std::move(backend).value();
    core.trays.push_back(tray);
    return TrayIcon(tray);
}

}  // namespace fw

namespace fw::detail {

void TrayCore::on_icon_event(const TrayIcon& self, const TrayIconEvent& event) {
    TrayIconEvent e = event;
    // The event always carries this tray's id, whatever the backend filled in.
    e.id = attrs.id;
    if (attrs.on_tray_icon_event) attrs.on_tray_icon_event(self, e);
    // The user handler runs first. After it, only the release of a left or right button in a click
    // opens the menu, and only when a menu is set; a press never opens it.
    bool opens_menu = e.kind == TrayIconEvent::Kind::Click && e.button_state == ButtonState::Up &&
                      (e.button == MouseButton::Left || e.button == MouseButton::Right);
    if (opens_menu && attrs.menu && backend) backend->popup_menu_at_cursor();
}

void TrayCore::on_menu_item(const std::string& id) {
    auto core = app.lock();
    // Nothing happens once the app is gone or when no menu handler is set.
    if (!core || !attrs.on_menu_event) return;
    attrs.on_menu_event(AppHandle(core), MenuEvent{id});
}

}  // namespace fw::detail
