/*
 * Sets an environment variable for the lifetime of a guard, then puts the earlier value back, or
 * removes the variable, when the guard is destroyed. On Windows both constructors convert to wide
 * strings and share set().
 */
#include "env.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace support {

#ifdef _WIN32

namespace {
std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call only measures the wide length; the second call fills the string.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}
}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) {
    set(wide(name), value ? std::optional<std::wstring>(wide(*value)) : std::nullopt);
}

ScopedEnv::ScopedEnv(const std::wstring& name, const std::wstring& value) { set(name, value); }

void ScopedEnv::set(const std::wstring& name, const std::optional<std::wstring>& value) {
    name_ = name;
    wchar_t buf[32768];
    DWORD n = GetEnvironmentVariableW(name_.c_str(), buf, 32768);
    // Only a current value of 1 to 32767 characters is kept; otherwise the destructor removes the
    // variable.
    if (n > 0 && n < 32768) old_ = std::wstring(buf, n);
    SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
}

ScopedEnv::~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

#else

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // The old value is copied now, before setenv or unsetenv replaces it.
    if (const char* old = getenv(name_.c_str())) old_ = old;
    if (value) setenv(name_.c_str(), value->c_str(), 1);
    else unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
}

#endif

}  // namespace support
