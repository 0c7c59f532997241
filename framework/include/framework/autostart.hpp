#pragma once
// The log-in start facility: a plugin that, when the application is built,
// prepares an entry from the product name and the running executable's path,
// and offers enable, disable and is_enabled.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/result.hpp"

namespace fw::autostart {

struct Entry {
    std::string app_name;
    std::filesystem::path executable;
    std::vector<std::string> args;
};

// The platform's store of log-in start entries (XDG autostart, the registry).
class Backend {
public:
    virtual ~Backend() = default;
    virtual Result<void> enable(const Entry& entry) = 0;
    virtual Result<void> disable(const Entry& entry) = 0;
    virtual Result<bool> is_enabled(const Entry& entry) = 0;
};

std::unique_ptr<Backend> make_platform_backend();

// Managed state of the plugin; reached with app.state<autostart::Manager>().
class Manager {
public:
    Manager(Entry entry, std::shared_ptr<Backend> backend) : entry_(std::move(entry)), backend_(std::move(backend)) {}
    Result<void> enable() { return backend_->enable(entry_); }
    Result<void> disable() { return backend_->disable(entry_); }
    Result<bool> is_enabled() { return backend_->is_enabled(entry_); }
    const Entry& entry() const { return entry_; }

private:
    Entry entry_;
    std::shared_ptr<Backend> backend_;
};

// The plugin, with the launch arguments the entry should carry.
std::unique_ptr<Plugin> init(std::vector<std::string> args, std::shared_ptr<Backend> backend = nullptr);

}  // namespace fw::autostart
