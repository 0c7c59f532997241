#pragma once
// What a window's web view may load, and what a new document or a drop means
// for the core. Backends ask before they let the web view act.
#include <string_view>

namespace fw::detail {

// True only for a URI of exactly that origin ("scheme://host", no port, no
// user part), followed by nothing or a path, query or fragment.
bool same_origin(std::string_view uri, std::string_view origin);

// The window's page stays the application's own: a navigation anywhere else
// (another scheme, a loopback server, a file, an empty or inline document) is
// refused. Backends that cannot tell frames apart ask for every frame: a
// subframe may not leave the origin either.
bool may_navigate(std::string_view uri, std::string_view origin);

// The page opens no windows of its own.
constexpr bool may_open_window(std::string_view) { return false; }

// Files dropped on a window reach the application as this event, with
// `{ "paths": [...] }`, when the window handles drops itself.
inline constexpr const char* kDragDropEvent = "fw://drag-drop";

}  // namespace fw::detail
