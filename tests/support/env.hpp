#pragma once
// Sets an environment variable, which children inherit, for the life of the guard.
#include <optional>
#include <string>

namespace support {

class ScopedEnv {
public:
    // No value removes the variable. Names and values are UTF-8.
    ScopedEnv(std::string name, const std::optional<std::string>& value);
#ifdef _WIN32
    ScopedEnv(const std::wstring& name, const std::wstring& value);
#endif
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
#ifdef _WIN32
    void set(const std::wstring& name, const std::optional<std::wstring>& value);
    std::wstring name_;
    std::optional<std::wstring> old_;
#else
    std::string name_;
    std::optional<std::string> old_;
#endif
};

}  // namespace support
