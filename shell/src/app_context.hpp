#pragma once
#include "framework/context.hpp"
#include "framework/embedded_assets.hpp"
#include "framework/result.hpp"

// The application context: configuration, package information, the default
// window icon, the access authority and the embedded assets.
fw::Result<fw::Context> build_app_context(fw::AssetTable assets);

// The body of the context thread.
fw::Result<fw::Context> create_context_on_thread(fw::AssetTable assets);
