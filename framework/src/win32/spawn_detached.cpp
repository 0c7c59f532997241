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

}  // namespace fw::process::detail
