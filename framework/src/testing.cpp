/*
 * Test helpers that run an app on the headless runtime with a minimal context and reach into its
 * windows and trays. They fire the same sink callbacks a platform backend would, and they read the
 * counters that the headless window and tray keep. The window helpers look the window up by label.
 * A missing window, a backend that is not the headless one, or an unset callback gives an empty or
 * false result.
 */
#include "framework/testing.hpp"

#include "app_core.hpp"
#include "headless.hpp"

namespace fw::testing {

namespace {

// Assets with no files: every lookup misses, there are no CSP hashes, and nothing is visited.
class EmptyAssets : public Assets {
public:
    std::optional<std::vector<std::uint8_t>> get(std::string_view) const override { return std::nullopt; }
    std::vector<CspHash> csp_hashes(std::string_view) const override { return {}; }
    void for_each(const std::function<void(std::string_view, std::span<const std::uint8_t>)>&) const override {}
};

// Null when no window has the label or its backend is not a HeadlessWindow; each caller then does
// nothing.
detail::HeadlessWindow* headless(const AppHandle& app, std::string_view label) {
    auto w = detail::CoreAccess::of(app)->find_window(label);
    return w ? dynamic_cast<detail::HeadlessWindow*>(w->backend.get()) : nullptr;
}

}  // namespace

Builder headless_builder() {
    Builder b;
    b.runtime(detail::make_headless_runtime());
    return b;
}

Context minimal_context(bool with_main_window) {
    Context c;
    c.config.identity = {"Test App", "1.0.0", "org.example.test"};
    if (with_main_window) c.config.windows.push_back(WindowConfig{});
    c.package_info = {"Test App", SemVer{1, 0, 0, "", ""}, "", "", "test-app"};
    c.authority = Authority(framework_catalogue(), AccessTable{});
    c.assets = std::make_unique<EmptyAssets>();
    return c;
}

std::string call_from_page(const AppHandle& app, std::string_view label, std::string_view origin,
                           const std::string& envelope) {
    // Holds the reply only if page_call answers before it returns; otherwise, and for an unknown
    // label, the empty string comes back.
    std::string result;
    auto w = detail::CoreAccess::of(app)->find_window(label);
    if (!w) return result;
    // Goes through the core's page_call directly rather than the window's sink, so it needs only a
    // window with that label.
    detail::CoreAccess::of(app)->page_call(w, envelope, std::string(origin),
                                           [&](std::string reply) { result = std::move(reply); });
    return result;
}

PageCalls page_calls(const AppHandle& app, std::string_view label) {
    auto* w = headless(app, label);
    if (!w || !w->sink.page_call) return {};
    // Copies the sink's callback into the returned function, so a test can call it many times
    // without another lookup; the result is empty when there is none.
    return [call = w->sink.page_call](std::string_view origin, const std::string& envelope) {
        std::string result;
        call(envelope, std::string(origin), [&](std::string reply) { result = std::move(reply); });
        return result;
    };
}

WindowProbe probe_window(const AppHandle& app, std::string_view label) {
    WindowProbe p;
    if (auto* w = headless(app, label)) {
        p.visible = w->visible;
        p.shows = w->shows;
        p.hides = w->hides;
        p.focuses = w->focuses;
        p.delivered_events = w->delivered;
    }
    return p;
}

bool request_close(const AppHandle& app, std::string_view label) {
    auto* w = headless(app, label);
    // A true result means only that the close handler asked to keep the window; a missing window
    // or handler also gives false.
    return w && w->sink.close_requested && w->sink.close_requested();
}

bool navigation_allowed(const AppHandle& app, std::string_view label, const std::string& uri) {
    auto* w = headless(app, label);
    return w && w->sink.navigation_allowed && w->sink.navigation_allowed(uri);
}

bool window_allowed(const AppHandle& app, std::string_view label, const std::string& uri) {
    auto* w = headless(app, label);
    return w && w->sink.window_allowed && w->sink.window_allowed(uri);
}

void document_started(const AppHandle& app, std::string_view label) {
    if (auto* w = headless(app, label); w && w->sink.document_started) w->sink.document_started();
}

void drop_files(const AppHandle& app, std::string_view label, const std::vector<std::string>& paths) {
    if (auto* w = headless(app, label); w && w->sink.files_dropped) w->sink.files_dropped(paths);
}

// Goes straight to the tray core, so the rule for opening the menu applies as it does for backend
// input.
void tray_input(const TrayIcon& tray, const TrayIconEvent& event) {
    detail::CoreAccess::of(tray)->on_icon_event(tray, event);
}

void tray_menu_choice(const TrayIcon& tray, const std::string& item_id) {
    detail::CoreAccess::of(tray)->on_menu_item(item_id);
}

int tray_menu_popups(const TrayIcon& tray) {
    // Zero when the tray's backend is not the headless one.
    auto* t = dynamic_cast<detail::HeadlessTray*>(tray_backend(tray));
    return t ? t->menu_popups : 0;
}

detail::TrayBackend* tray_backend(const TrayIcon& tray) { return detail::CoreAccess::of(tray)->backend.get(); }

std::vector<TrayIcon> trays(const AppHandle& app) {
    std::vector<TrayIcon> out;
    // One TrayIcon for each tray core the app holds, in the order the trays were built.
    for (const auto& t : detail::CoreAccess::of(app)->trays) out.emplace_back(t);
    return out;
}

const TrayAttributes& tray_attributes(const TrayIcon& tray) { return detail::CoreAccess::of(tray)->attrs; }

}  // namespace fw::testing
