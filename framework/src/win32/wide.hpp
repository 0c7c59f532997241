#pragma once
// The framework speaks UTF-8; Windows' wide functions speak UTF-16.
#include <string>
#include <string_view>

#include "framework/result.hpp"
#include "os_error.hpp"
#include "win32/win.hpp"

namespace fw::win32 {

// Invalid UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

// The calling thread's last Windows error as an Error.
inline Error last_error() { return os_error(int(GetLastError())); }

}  // namespace fw::win32
