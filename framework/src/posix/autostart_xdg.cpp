// Log-in start on the free desktops: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<name>.desktop, whose Exec runs the executable.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "framework/autostart.hpp"
#include "os_error.hpp"
#include "posix/xdg.hpp"

namespace fw::autostart {

namespace {

// The escapes every string value of a desktop entry takes.
std::string escape_value(const std::string& s) {
    // Only backslash and the three control characters are escaped; any other byte passes through,
    // so a name with a line break cannot end its key early.
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// One argument of Exec, always quoted; inside the quotes ", `, $ and \ take a
// backslash, and % is doubled since Exec reads it as a field code.
std::string quote_argument(const std::string& arg) {
    // Example: the argument 50% $HOME becomes "50%% \$HOME", quotes included.
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

std::string entry_text(const Entry& entry) {
    // Arguments are quoted first and the whole line is escaped afterwards, so each quoting
    // backslash is doubled again: a\b becomes "a\\b" after quoting and "a\\\\b" in the file.
    std::string exec = quote_argument(entry.executable.string());
    for (const auto& a : entry.args) exec += " " + quote_argument(a);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           escape_value(entry.app_name) +
           "\n"
           "Exec=" +
           escape_value(exec) + "\n";
}

Result<std::filesystem::path> entry_path(const Entry& entry) {
    // An empty name or one with a slash would name no file, or a file outside the autostart
    // folder, so it is refused.
    if (entry.app_name.empty() || entry.app_name.find('/') != std::string::npos)
        return fail("invalid log-in start entry name: " + entry.app_name);
    auto config = platform::xdg::base_dir("XDG_CONFIG_HOME", ".config");
    if (!config) return config.error();
    return config.value() / "autostart" / (entry.app_name + ".desktop");
}

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        // An interrupted write is retried; a zero-byte write counts as failure so the loop cannot
        // spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

class XdgBackend : public Backend {
public:
    // Written aside and renamed over, so a desktop never reads half an entry.
    Result<void> enable(const Entry& entry) override {
        auto path = entry_path(entry);
        if (!path) return path.error();
        std::error_code ec;
        std::filesystem::create_directories(path.value().parent_path(), ec);
        if (ec) return os_error(ec.value());
        // mkstemp replaces the six X's in place, so temp then holds the real name that rename and
        // unlink use.
        std::string temp = path.value().string() + ".XXXXXX";
        int fd = mkstemp(temp.data());
        if (fd < 0) return os_error(errno);
        // mkstemp creates the file readable by the owner only, hence the chmod; errno is saved
        // before close can overwrite it.
        bool ok = fchmod(fd, 0644) == 0 && write_all(fd, entry_text(entry));
        int err = errno;
        // A failed close after good writes may mean the data never landed, so it fails the enable;
        // after an earlier failure, that errno is kept.
        if (close(fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (ok && std::rename(temp.c_str(), path.value().c_str()) != 0) {
            ok = false;
            err = errno;
        }
        if (!ok) {
            // On any failure the temporary file is removed, leaving no stray file beside the
            // entry.
            unlink(temp.c_str());
            return os_error(err);
        }
        return success();
    }

    Result<void> disable(const Entry& entry) override {
        auto path = entry_path(entry);
        if (!path) return path.error();
        // Disabling an entry that does not exist succeeds.
        if (unlink(path.value().c_str()) != 0 && errno != ENOENT) return os_error(errno);
        return success();
    }

    Result<bool> is_enabled(const Entry& entry) override {
        auto path = entry_path(entry);
        if (!path) return path.error();
        struct stat st {};
        // Any file at that path counts as enabled; its content is not read.
        if (stat(path.value().c_str(), &st) == 0) return true;
        if (errno == ENOENT) return false;
        return os_error(errno);
    }
};

}  // namespace

std::unique_ptr<Backend> make_platform_backend() { return std::make_unique<XdgBackend>(); }

}  // namespace fw::autostart
