#pragma once
#include <webkit2/webkit2.h>

namespace fw::detail {
class AppCore;
// Serves the application's assets under its own origin, "app://localhost".
void register_app_scheme(WebKitWebContext* context, AppCore& app);
}  // namespace fw::detail
