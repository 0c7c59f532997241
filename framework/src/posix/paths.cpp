// Where the running executable is, and the user's folders.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "os_error.hpp"
#include "platform.hpp"
#include "posix/xdg.hpp"

namespace fw::platform {

Result<std::filesystem::path> current_exe() {
    std::vector<char> buf(256);
    for (;;) {
        // readlink adds no terminator and does not report truncation; a result that fills the
        // buffer may be cut, so the buffer doubles (256, 512, ...) and it tries again.
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return os_error(errno);
        if (std::size_t(n) < buf.size()) return std::filesystem::path(std::string(buf.data(), std::size_t(n)));
        buf.resize(buf.size() * 2);
    }
}

Result<std::filesystem::path> user_data_dir() { return xdg::base_dir("XDG_DATA_HOME", ".local/share"); }

namespace xdg {

Result<std::filesystem::path> home() {
    // An empty HOME counts as unset, falling back to the password database entry.
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h);
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir)
        return std::filesystem::path(found->pw_dir);
    return fail("the user's home folder is unknown");
}

Result<std::filesystem::path> base_dir(const char* variable, const char* fallback) {
    // A relative value is ignored; e.g. with XDG_DATA_HOME unset, the result is
    // $HOME/.local/share.
    if (const char* v = std::getenv(variable); v && *v == '/') return std::filesystem::path(v);
    auto h = home();
    if (!h) return h.error();
    return h.value() / fallback;
}

}  // namespace xdg

}  // namespace fw::platform
