/*
 * Declares the GTK factory that builds a window backend around a WebKit web context and an event
 * sink.
 */
#pragma once
#include <webkit2/webkit2.h>

#include <memory>

#include "runtime.hpp"

namespace fw::detail {
Result<std::unique_ptr<WindowBackend>> make_web_window(const WindowConfig& config, AppCore& app,
                                                       WebKitWebContext* context, WindowSink sink);
}  // namespace fw::detail
