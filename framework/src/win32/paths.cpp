// Where the running executable is, and the user's folders.
// clang-format off
#include "win32/wide.hpp"
// The folder ids are defined here rather than linked from a library.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include "os_error.hpp"
#include "owned.hpp"
#include "platform.hpp"

namespace fw::platform {

namespace {
// Imported from a DLL: no constant address to name in a type.
void free_task_memory(wchar_t* p) { CoTaskMemFree(p); }
}  // namespace

Result<std::filesystem::path> current_exe() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return win32::last_error();
        // A path that filled the buffer may have been cut short.
        if (n < buf.size()) {
            buf.resize(n);
            return std::filesystem::path(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

Result<std::filesystem::path> user_data_dir() {
    wchar_t* given = nullptr;
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &given);
    // Freed whether the call succeeded or not.
    fw::detail::Owned<wchar_t, free_task_memory> path(given);
    if (FAILED(hr)) return os_error(int(hr));
    return std::filesystem::path(path.get());
}

}  // namespace fw::platform
