// The log-in start entry in the current user's registry: the start command
// under Run, and the record under StartupApproved\Run that marks it turned on.
#include "framework/autostart.hpp"

#include <array>

#include "os_error.hpp"
#include "win32/command_line.hpp"
#include "win32/handle.hpp"
#include "win32/wide.hpp"

namespace fw::autostart {

namespace {

constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kApprovedKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// The byte 2 marks the entry as turned on; the rest is a time stamp left 0.
constexpr std::array<BYTE, 12> kEnabled = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Opens an existing key below HKEY_CURRENT_USER; never creates one.
LSTATUS open_key(win32::Key& key, const wchar_t* path, REGSAM access) {
    HKEY h = nullptr;
    LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, access, &h);
    key.reset(rc == ERROR_SUCCESS ? h : nullptr);
    return rc;
}

std::wstring start_command(const Entry& entry) {
    std::vector<std::wstring> args;
    args.reserve(entry.args.size());
    for (const auto& a : entry.args) args.push_back(win32::widen(a));
    return win32::command_line(entry.executable.native(), args);
}

class RegistryBackend : public Backend {
public:
    Result<void> enable(const Entry& entry) override {
        const std::wstring name = win32::widen(entry.app_name);
        {
            win32::Key run;
            if (LSTATUS rc = open_key(run, kRunKey, KEY_SET_VALUE); rc != ERROR_SUCCESS) return os_error(int(rc));
            const std::wstring data = start_command(entry);
            const auto bytes = DWORD((data.size() + 1) * sizeof(wchar_t));  // with the terminating NUL
            if (LSTATUS rc = RegSetValueExW(run.get(), name.c_str(), 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(data.c_str()), bytes);
                rc != ERROR_SUCCESS)
                return os_error(int(rc));
        }
        win32::Key approved;
        // Without that key the system has never listed the entry: nothing to mark.
        if (open_key(approved, kApprovedKey, KEY_SET_VALUE) != ERROR_SUCCESS) return success();
        if (LSTATUS rc =
                RegSetValueExW(approved.get(), name.c_str(), 0, REG_BINARY, kEnabled.data(), DWORD(kEnabled.size()));
            rc != ERROR_SUCCESS)
            return os_error(int(rc));
        return success();
    }

    Result<void> disable(const Entry& entry) override {
        win32::Key run;
        if (LSTATUS rc = open_key(run, kRunKey, KEY_SET_VALUE); rc != ERROR_SUCCESS) return os_error(int(rc));
        LSTATUS rc = RegDeleteValueW(run.get(), win32::widen(entry.app_name).c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return os_error(int(rc));
        return success();
    }

    Result<bool> is_enabled(const Entry& entry) override {
        win32::Key run;
        if (LSTATUS rc = open_key(run, kRunKey, KEY_QUERY_VALUE); rc != ERROR_SUCCESS) return os_error(int(rc));
        LSTATUS rc =
            RegQueryValueExW(run.get(), win32::widen(entry.app_name).c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_FILE_NOT_FOUND) return false;
        if (rc != ERROR_SUCCESS) return os_error(int(rc));
        return true;
    }
};

}  // namespace

std::unique_ptr<Backend> make_platform_backend() { return std::make_unique<RegistryBackend>(); }

}  // namespace fw::autostart
