// Starting a program given by name, such as "explorer", and letting it run.
#include <optional>

#include "framework/process.hpp"
#include "process_impl.hpp"
#include "win32/spawn.hpp"
#include "win32/wide.hpp"

namespace fw::process::detail {

// The system's search for a program given by name: the executable's own
// folder, the system folders, the working folder, then PATH.
std::optional<std::filesystem::path> find_program_impl(const std::string& name) {
    const std::wstring wide = win32::widen(name);
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = SearchPathW(nullptr, wide.c_str(), L".exe", DWORD(buf.size()), buf.data(), nullptr);
        if (n == 0) return std::nullopt;
        if (n < buf.size()) {
            buf.resize(n);
            return std::filesystem::path(buf);
        }
        buf.resize(n);
    }
}

Result<void> spawn_detached_impl(const std::filesystem::path& program, const std::string&,
                                 const std::vector<std::string>& args) {
    // Outside the job: the folder's window stays when the shell ends. Dropping
    // the child closes its handles without waiting for it.
    auto child = start(Command{program, args, false}, false);
    if (!child) return child.error();
    return success();
}

bool is_absolute_impl(const std::string& path) { return std::filesystem::path(win32::widen(path)).is_absolute(); }

Result<bool> is_directory_impl(const std::string& path) {
    DWORD attributes = GetFileAttributesW(win32::widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return win32::last_error();
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int not_a_directory_impl() { return ERROR_DIRECTORY; }

// Quoted always: "explorer" reads a comma or a leading "/" outside quotes as
// a switch.
Result<void> spawn_opener_impl(const std::filesystem::path& program, const std::string&, const std::string& folder) {
    auto child = start(Command{program, {folder}, false}, false, true);
    if (!child) return child.error();
    return success();
}

}  // namespace fw::process::detail
