#pragma once
// The modal dialog of a start that cannot go on, for an operator who sees no
// console.
#include <string>

namespace fw::win32 {

// Blocks until the dialog is closed. `link` is offered as a link that opens
// in the system's browser.
void show_error_dialog(const std::wstring& title, const std::wstring& text, const std::wstring& link);

}  // namespace fw::win32
