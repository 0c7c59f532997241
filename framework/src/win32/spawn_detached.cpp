// Starting a program given by name, such as "explorer", and letting it run.
#include <optional>

#include "framework/process.hpp"
#include "win32/spawn.hpp"
#include "win32/wide.hpp"

namespace fw::process {

namespace {

// The system's search for a program given by name: the executable's own
// folder, the system folders, the working folder, then PATH.
std::optional<std::wstring> find_program(const std::wstring& name) {
    if (name.empty()) return std::nullopt;
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = SearchPathW(nullptr, name.c_str(), L".exe", DWORD(buf.size()), buf.data(), nullptr);
        if (n == 0) return std::nullopt;
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        buf.resize(n);
    }
}

}  // namespace

Result<void> spawn_detached(const std::string& name, const std::vector<std::string>& args) {
    if (name.find('\0') != std::string::npos) return fail("nul byte found in provided data");
    for (const auto& a : args)
        if (a.find('\0') != std::string::npos) return fail("nul byte found in provided data");
    auto program = find_program(win32::widen(name));
    if (!program) return fail("program not found");
    // Outside the job: the folder's window stays when the shell ends. Dropping
    // the child closes its handles without waiting for it.
    auto child = detail::spawn(Command{std::filesystem::path(*program), args, false}, false);
    if (!child) return child.error();
    return success();
}

}  // namespace fw::process
