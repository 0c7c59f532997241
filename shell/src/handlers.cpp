/*
 * Sets up the shell at start, which means the agent, the log-in entry and the tray, and answers
 * window, tray and run events. The tray's "show" item and a tray click both bring back the window
 * "main" through show_main. A close request only hides the window, so the shell keeps running
 * until "quit" ends the loop. The loop's Exit event then stops the agent.
 */
#include "handlers.hpp"

#include <optional>

#include "agent.hpp"
#include "framework/autostart.hpp"

namespace {

void show_main(const fw::AppHandle& app) {
    auto window = app.get_window("main");
    // Without a window "main" nothing happens, and the results of show and set_focus are ignored.
    if (!window) return;
    (void)window->show();
    (void)window->set_focus();
}

}  // namespace

fw::Result<void> setup_app(fw::AppHandle& app, PortState port, AgentProcessState agent) {
    spawn_sidecar(app, std::move(port), std::move(agent));

    // A station that cannot record its log-in start still runs.
    if (auto* autostart = app.try_state<fw::autostart::Manager>()) (void)autostart->enable();

    auto show = fw::MenuItem::with_id(app, "show", "Mostrar Orvel Agent", true, std::nullopt);
    // Each failure returns its error from the set-up hook before the tray exists, after
    // spawn_sidecar has already been called.
    if (!show) return show.error();
    auto quit = fw::MenuItem::with_id(app, "quit", "Salir", true, std::nullopt);
    if (!quit) return quit.error();
    auto menu = fw::Menu::with_items(app, {std::move(show).value(), std::move(quit).value()});
    if (!menu) return menu.error();

    fw::TrayIconBuilder tray;
    // Without a default window icon the tray is built with no icon.
    if (auto icon = app.default_window_icon()) tray.icon(*icon);
    tray.menu(std::move(menu).value()).on_menu_event(on_tray_menu).on_tray_icon_event(on_tray_click);
    if (auto built = tray.build(app); !built) return built.error();
    return fw::success();
}

void on_close_requested(const fw::Window& window, fw::WindowEvent& event) {
    if (!event.is_close_requested()) return;
    (void)window.hide();
    // Preventing the close keeps the window and the loop alive, so the agent keeps running behind
    // the tray.
    event.prevent_close();
}

void on_tray_menu(const fw::AppHandle& app, const fw::MenuEvent& event) {
    if (event.id == "show") show_main(app);
    else if (event.id == "quit") app.exit(0);
}

void on_tray_click(const fw::TrayIcon& tray, const fw::TrayIconEvent& event) {
    // Tray events of any kind other than Click are ignored.
    if (event.kind != fw::TrayIconEvent::Kind::Click) return;
    show_main(tray.app_handle());
}

void on_app_exit(const fw::AppHandle&, fw::RunEvent& event, const AgentProcessState& agent) {
    // Ready and ExitRequested pass through, and only the final Exit stops the agent.
    if (event.kind() != fw::RunEvent::Kind::Exit) return;
    stop_agent(agent);
}
