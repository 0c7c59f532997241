#pragma once
#include <memory>

#include "runtime.hpp"

namespace fw::detail {

// A tray icon in the XEmbed system tray; nullptr when GTK cannot make one.
std::unique_ptr<TrayBackend> make_gtk_tray(const TrayAttributes& attrs, TraySink sink);

}  // namespace fw::detail
