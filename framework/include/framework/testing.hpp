#pragma once
// A builder whose runtime has an event loop but no display: windows and trays
// exist as state only. For tests of code that emits events, dispatches to the
// main loop, or answers page calls.
#include <functional>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/tray.hpp"

namespace fw::detail {
class TrayBackend;
}  // namespace fw::detail

namespace fw::testing {

Builder headless_builder();

// A context with one window "main" (or none), an empty asset table and the
// framework's catalogue with no grants.
Context minimal_context(bool with_main_window = true);

// Main loop only. A page call from the window with that label, as the bridge
// would make it; returns the reply envelope.
std::string call_from_page(const AppHandle& app, std::string_view label, std::string_view origin,
                           const std::string& envelope);
// Main loop only. The way a window's backend passes page calls on, kept as
// the backend keeps it: it may be used after the window or the application
// is gone. It returns the reply envelope, or "" for a call never answered.
using PageCalls = std::function<std::string(std::string_view origin, const std::string& envelope)>;
PageCalls page_calls(const AppHandle& app, std::string_view label);
// Main loop only. What a headless window has seen.
struct WindowProbe {
    bool visible = false;
    int shows = 0, hides = 0, focuses = 0;
    std::vector<std::string> delivered_events;
};
WindowProbe probe_window(const AppHandle& app, std::string_view label);
// Main loop only. Sends a close request as a window manager would; true when
// the window stays.
bool request_close(const AppHandle& app, std::string_view label);
// Main loop only. What a window's web view asks and reports, as a backend
// does: whether it may load a URI or open a window for one, that a new
// document came in, that files were dropped on the window.
bool navigation_allowed(const AppHandle& app, std::string_view label, const std::string& uri);
bool window_allowed(const AppHandle& app, std::string_view label, const std::string& uri);
void document_started(const AppHandle& app, std::string_view label);
void drop_files(const AppHandle& app, std::string_view label, const std::vector<std::string>& paths);
// Main loop only. Feeds a pointer event or a menu choice to a tray.
void tray_input(const TrayIcon& tray, const TrayIconEvent& event);
void tray_menu_choice(const TrayIcon& tray, const std::string& item_id);
int tray_menu_popups(const TrayIcon& tray);
// The platform's side of a tray, for tests of a backend itself.
detail::TrayBackend* tray_backend(const TrayIcon& tray);
// Main loop only. The trays the application holds, oldest first, and what
// each was built with (menu, icon, tooltip, title).
std::vector<TrayIcon> trays(const AppHandle& app);
const TrayAttributes& tray_attributes(const TrayIcon& tray);

}  // namespace fw::testing
