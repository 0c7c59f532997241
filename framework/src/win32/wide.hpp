#pragma once
// The framework speaks UTF-8; Windows' wide functions speak UTF-16.
#include <string>
#include <string_view>

#include "framework/result.hpp"
#include "win32/win.hpp"

namespace fw::win32 {

// Invalid UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

// An Error carrying a Windows error code and the system's message for it.
Error os_error(DWORD code);
inline Error last_error() { return os_error(GetLastError()); }

}  // namespace fw::win32
