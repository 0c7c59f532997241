/*
 * Turns a Windows error number into the system's message text as UTF-8, with the trailing line
 * break removed.
 */
#include "process_impl.hpp"
#include "win32/handle.hpp"
#include "win32/wide.hpp"

namespace fw::process::detail {

std::string system_message_impl(int code) {
    wchar_t* allocated = nullptr;
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&allocated), 0, nullptr);
    win32::LocalMemory<wchar_t> text(allocated);
    // The buffer the system allocated is freed by its owner either way; a zero count from the call
    // gives "Unknown error".
    std::wstring message = n ? std::wstring(text.get(), n) : L"Unknown error";
    // The system's messages end with a line break.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
    return win32::narrow(message);
}

}  // namespace fw::process::detail
