// The log-in start plugin: the entry is fixed when the application is built,
// from the product name and the running executable's path.
#include "framework/autostart.hpp"

#include "platform.hpp"

namespace fw::autostart {

namespace {

class AutostartPlugin : public Plugin {
public:
    AutostartPlugin(std::vector<std::string> args, std::shared_ptr<Backend> backend)
        : args_(std::move(args)), backend_(std::move(backend)) {}

    std::string name() const override { return "autostart"; }

    Result<void> initialize(AppHandle& app) override {
        auto exe = platform::current_exe();
        if (!exe) return exe.error();
        if (!backend_) backend_ = make_platform_backend();
        Entry entry{app.package_info().name, exe.value(), args_};
        if (!app.manage(Manager(std::move(entry), backend_))) return fail("log-in start registered twice");
        return success();
    }

private:
    std::vector<std::string> args_;
    std::shared_ptr<Backend> backend_;
};

}  // namespace

std::unique_ptr<Plugin> init(std::vector<std::string> args, std::shared_ptr<Backend> backend) {
    return std::make_unique<AutostartPlugin>(std::move(args), std::move(backend));
}

}  // namespace fw::autostart
